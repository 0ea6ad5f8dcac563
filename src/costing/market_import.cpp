/*
 * Takes a reference price sheet from the user's choice of file to the written prices, through two
 * dialogs. The first asks for the file and the mode, has the sheet checked against the period's
 * products and prices, and waits for the resulting plan while the window stays responsive. The
 * second shows that plan and lets the user accept it, give up, or save the list of problems. The
 * plan is the one thing passed along: checking fills it, the summary refers to it, and writing
 * starts from it only after it was accepted without errors.
 */
#include "costing/market_import.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressDialog>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <fstream>

#include "costing/costing_parameters.h"
#include "data/error.h"
#include "framework/tool_icons.h"
#include "session/routines.h"
#include "widgets/guard.h"
#include "widgets/locale_format.h"
#include "widgets/messages.h"
#include "widgets/wait.h"

namespace korva::costing {

namespace {

QString number(double v, const char *mask)
{
    return widgets::formatNumber(v, QString::fromLatin1(mask));
}

// A cell of the summary's tables that sorts by its value, not by its text.
QTableWidgetItem *item(const QVariant &sortValue, const QString &text)
{
    auto *i = new QTableWidgetItem;
    i->setData(Qt::EditRole, sortValue);
    // An empty text falls back to the value's own text, which is why callers with plain text
    // columns pass {}.
    i->setData(Qt::DisplayRole, text.isEmpty() ? sortValue.toString() : text);
    // Leaving out ItemIsEditable keeps the cell read-only while it can still be selected.
    i->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return i;
}

// The table starts without rows; the caller sets the row count before it places items. The parent
// owns the table.
QTableWidget *table(QWidget *parent, const QString &name, const QStringList &titles)
{
    auto *t = new QTableWidget(0, static_cast<int>(titles.size()), parent);
    t->setObjectName(name);
    t->setHorizontalHeaderLabels(titles);
    t->verticalHeader()->hide();
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

// A field is quoted only if it holds the separator, a quote or a line break, and inner quotes are
// doubled: a;b becomes "a;b", and 5" becomes "5""". Bytes are copied one by one, which leaves
// UTF-8 text intact because its multibyte characters contain no ASCII bytes.
std::string csvField(const std::string &s)
{
    if (s.find_first_of(";\"\r\n") == std::string::npos) return s;
    std::string r = "\"";
    for (char c : s) r += c == '"' ? std::string("\"\"") : std::string(1, c);
    return r + "\"";
}

}  // namespace

// ---------------------------------------------------------------- the dialog

QPointer<TF_ParametroCustoImportacaoMercado> F_ParametroCustoImportacaoMercado;

TF_ParametroCustoImportacaoMercado::TF_ParametroCustoImportacaoMercado(QWidget *owner) : TF_Single_Form5(owner)
{
    setObjectName(QStringLiteral("F_ParametroCustoImportacaoMercado"));
    setWindowTitle(QStringLiteral("Importação Referência Mercado"));
    resize(590, 220 + 37);

    btnImportar = addToolButton(QStringLiteral("btnImportar"), QStringLiteral("&Importar"),
                                QStringLiteral("Importar Planilha"), framework::toolIcon(framework::ToolIcon::Ok));
    connect(btnImportar, &QToolButton::clicked, this, widgets::guard([this] { btnImportarClick(); }));

    Label1 = new QLabel(QStringLiteral("Planilha"), clientArea());
    Label1->setObjectName(QStringLiteral("Label1"));
    ed_Arquivo = new QLineEdit(clientArea());
    ed_Arquivo->setObjectName(QStringLiteral("ed_Arquivo"));
    ed_Arquivo->setFixedWidth(425);
    Label1->setBuddy(ed_Arquivo);
    SpeedButton1 = new QToolButton(clientArea());
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setIcon(framework::toolIcon(framework::ToolIcon::Search));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setToolTip(QStringLiteral("Procurar a planilha"));
    connect(SpeedButton1, &QToolButton::clicked, this, widgets::guard([this] { SpeedButton1Click(); }));

    RgFormato = new QGroupBox(clientArea());
    RgFormato->setObjectName(QStringLiteral("RgFormato"));
    // Radio buttons with the same parent exclude each other, so RgFormato must be the parent of
    // both. btnImportarClick relies on this: it tests RbAtualizar alone and takes anything else as
    // Sobrepor.
    RbAtualizar = new QRadioButton(QStringLiteral("Atualizar"), RgFormato);
    RbAtualizar->setObjectName(QStringLiteral("RbAtualizar"));
    RbAtualizar->setToolTip(QStringLiteral("Atualiza os registros conforme dados da planinha"));
    // One mode has to be checked from the start, and it is the one that does not remove the
    // period's prices.
    RbAtualizar->setChecked(true);
    RbSobrepor = new QRadioButton(QStringLiteral("Sobrepor"), RgFormato);
    RbSobrepor->setObjectName(QStringLiteral("RbSobrepor"));
    RbSobrepor->setToolTip(QStringLiteral("Apaga os registros e importa a planilha"));
    auto *modes = new QHBoxLayout(RgFormato);
    modes->addWidget(RbAtualizar);
    modes->addWidget(RbSobrepor);
    modes->addStretch(1);

    Label2 = new QLabel(QStringLiteral("*Os campos da Planilha devem ser os mesmos da Grid"), clientArea());
    Label2->setObjectName(QStringLiteral("Label2"));

    auto *file = new QHBoxLayout;
    file->addWidget(Label1);
    file->addWidget(ed_Arquivo);
    file->addWidget(SpeedButton1);
    file->addStretch(1);
    auto *layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(12, 10, 12, 8);
    layout->addLayout(file);
    layout->addWidget(RgFormato);
    layout->addStretch(1);
    layout->addWidget(Label2);
}

QStringList TF_ParametroCustoImportacaoMercado::fileFilters()
{
    // Qt matches only the patterns inside the parentheses; the text before them is a label. The
    // last entry therefore also lists files without an extension.
    return {QStringLiteral("Planilhas (*.xls *.xlsx *.ods *.csv)"), QStringLiteral("*.xls (*.xls)"),
            QStringLiteral("*.* (*)")};
}

// Only fills in the path. Whether it names a file is tested in btnImportarClick, since the user
// can also type into the field.
void TF_ParametroCustoImportacaoMercado::SpeedButton1Click()
{
    QFileDialog OpenDialog1(this, windowTitle(), QFileInfo(ed_Arquivo->text()).absolutePath());
    OpenDialog1.setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1.setFileMode(QFileDialog::ExistingFile);
    OpenDialog1.setNameFilters(fileFilters());
    if (OpenDialog1.exec() == QDialog::Accepted && !OpenDialog1.selectedFiles().isEmpty())
        ed_Arquivo->setText(QDir::toNativeSeparators(OpenDialog1.selectedFiles().front()));
}

// Blocks the caller but not the window: a local event loop runs while a timer polls the check
// every 30 ms. Returns no plan if the check was cancelled. The caller's try block surrounds this
// call, so a read error thrown from here is reported there.
std::optional<ImportPlan> TF_ParametroCustoImportacaoMercado::waitForCheck(PriceListCheck &check)
{
    // A range of 0 to 0 shows a busy bar; the timer sets a real maximum once the number of rows is
    // known.
    QProgressDialog progress(QStringLiteral("Lendo e conferindo a planilha..."), QStringLiteral("Cancelar"), 0, 0,
                             this);
    progress.setObjectName(QStringLiteral("pbImportacao"));
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (const int total = check.rowsTotal(); total > 0) {
            progress.setMaximum(total);
            // A progress dialog resets and hides itself when it reaches its maximum, so the value
            // stops one short: with 200 rows done of 200 it shows 199.
            progress.setValue(std::min(check.rowsDone(), total - 1));
        }
        // Cancelling is only a request. The loop goes on until the check reports done, so the
        // result is not fetched while the check is still running.
        if (progress.wasCanceled()) check.cancel();
        if (check.done()) loop.quit();
    });
    tick.start(30);
    // A check that has already finished skips the loop instead of waiting for the first tick.
    if (!check.done()) loop.exec();
    progress.reset();
    ImportPlan plan = check.result();
    // The plan's own flag decides, not the dialog's: if Cancel comes too late for the check to
    // take it up, the complete plan is still returned.
    if (plan.cancelled) return std::nullopt;
    return plan;
}

// Runs the import in a fixed order: path, confirmation, period, check, summary, write. Each step
// can end it, and the database is written only in the last one. The dialog closes only after a
// successful write; otherwise it stays open for another try.
void TF_ParametroCustoImportacaoMercado::btnImportarClick()
{
    const QString path = ed_Arquivo->text().trimmed();
    // isFile() also turns down an existing folder.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        widgets::showError(QStringLiteral("Planilha não encontrada!"));
        throw widgets::Abort();
    }
    const ImportMode mode = RbAtualizar->isChecked() ? ImportMode::Atualizar : ImportMode::Sobrepor;
    const QString question = mode == ImportMode::Atualizar ? QStringLiteral("Confirma a Atualização da Planinha?")
                                                           : QStringLiteral("Confirma a Sobreposição da Planinha?");
    if (widgets::askConfirmation(question) != widgets::kResultYes) {
        if (ed_Arquivo->isEnabled() && ed_Arquivo->isVisible()) ed_Arquivo->setFocus();
        return;
    }
    // The tests go from the window to its table to its rows, because each one needs the one before
    // it; the field read below needs a current row.
    if (!F_ParametrosCusteio || !F_ParametrosCusteio->MainTable->isOpen() || F_ParametrosCusteio->MainTable->isEmpty())
        throw data::Error("Nenhum período de custo selecionado para a importação.");
    // Read once and kept, so the prices compared and the prices written belong to the same period,
    // even though event loops run in between.
    const double period = F_ParametrosCusteio->MainTable->fieldByName("ID_BASE_CUSTO").asFloat();
    data::Connection &db = session::dataBase();

    // The sheet is read beside this thread while the products and prices
    // are read here, on the connection's thread.
    std::optional<ImportPlan> plan;
    // The plan is declared outside the block because it must outlive the check, which is destroyed
    // at the end of the try.
    try {
        PriceListCheck check(QFile::encodeName(path).toStdString(), mode);
        {
            // The inner scope ends the wait cursor before the progress dialog appears, whose
            // Cancel button the user must be able to click.
            widgets::WaitCursor wait;
            check.supply(readImportContext(db, period));
        }
        plan = waitForCheck(check);
    } catch (const spreadsheet::ReadError &e) {
        widgets::showError(QStringLiteral("A planilha %1 não pôde ser lida: %2")
                               .arg(QFileInfo(path).fileName(), QString::fromStdString(e.detail())));
        throw widgets::Abort();
    }
    if (!plan) return;  // cancelled: nothing read is kept

    // Nothing is written before the user has seen what would change, and never with an error.
    TF_ResumoImportacaoMercado summary(*plan, mode, this);
    // The plan's errors are tested again here, so the rule does not rest on the disabled button
    // alone. The summary holds a reference to the plan, which therefore has to live as long as the
    // dialog.
    if (summary.exec() != QDialog::Accepted || plan->hasErrors()) return;
    {
        widgets::WaitCursor wait;
        // If the write throws, written_ keeps its earlier state, and neither the message nor
        // accept() is reached.
        written_ = writePriceList(db, *plan, mode, period);
    }
    widgets::showInformation(QStringLiteral("%1 preços de referência gravados.").arg(*written_));
    accept();
}

// ---------------------------------------------------------------- the summary

TF_ResumoImportacaoMercado::TF_ResumoImportacaoMercado(const ImportPlan &plan, ImportMode mode, QWidget *parent)
    : QDialog(parent), plan_(plan)
{
    setObjectName(QStringLiteral("F_ResumoImportacaoMercado"));
    setWindowTitle(QStringLiteral("Resumo da Importação"));
    resize(760, 560);

    int errors = 0, warnings = 0;
    // The conditional picks the counter itself, not a copy, so the increment lands in errors or in
    // warnings.
    for (const ImportProblem &p : plan.problems) (p.error ? errors : warnings)++;
    QStringList lines;
    lines << QStringLiteral("Linhas lidas: %1").arg(plan.rowsRead)
          << QStringLiteral("Preços novos: %1").arg(plan.added)
          << QStringLiteral("Preços alterados: %1").arg(plan.changed)
          << QStringLiteral("Preços sem alteração: %1").arg(plan.unchanged);
    if (mode == ImportMode::Sobrepor)
        lines << QStringLiteral("Preços do período que serão removidos: %1").arg(plan.removed);
    // Errors take precedence: with 2 errors and 5 warnings the text mentions only the errors,
    // while the table below lists all seven.
    if (errors)
        lines << QStringLiteral("<b>%1 erro(s) na planilha: corrija-os e importe de novo. Nada será gravado.</b>")
                     .arg(errors);
    else if (warnings)
        lines << QStringLiteral("%1 aviso(s): confira-os antes de importar.").arg(warnings);
    lblResumo = new QLabel(lines.join(QStringLiteral("<br>")), this);
    lblResumo->setObjectName(QStringLiteral("lblResumo"));
    // Needed for the <b> and <br> above. Only numbers are inserted into the text, so nothing has
    // to be escaped.
    lblResumo->setTextFormat(Qt::RichText);

    grdProblemas = table(this, QStringLiteral("grdProblemas"),
                         {QStringLiteral("Linha"), QStringLiteral("Célula"), QStringLiteral("Tipo"),
                          QStringLiteral("Problema")});
    grdProblemas->setRowCount(static_cast<int>(plan.problems.size()));
    for (int r = 0; r < grdProblemas->rowCount(); ++r) {
        const ImportProblem &p = plan.problems[static_cast<std::size_t>(r)];
        grdProblemas->setItem(r, 0, item(p.row, QString::number(p.row)));
        grdProblemas->setItem(r, 1, item(QString::fromStdString(p.cell), {}));
        grdProblemas->setItem(r, 2, item(p.error ? QStringLiteral("Erro") : QStringLiteral("Aviso"), {}));
        grdProblemas->setItem(r, 3, item(QString::fromStdString(p.text), {}));
    }
    // Sorting is switched on after the table is filled; with it on, setItem could move a row while
    // its other cells are still being set.
    grdProblemas->setSortingEnabled(true);
    grdProblemas->sortByColumn(0, Qt::AscendingOrder);
    grdProblemas->resizeColumnsToContents();

    grdMaioresVariacoes = table(this, QStringLiteral("grdMaioresVariacoes"),
                                {QStringLiteral("Produto"), QStringLiteral("Valor atual"),
                                 QStringLiteral("Novo valor"), QStringLiteral("Variação %")});
    grdMaioresVariacoes->setRowCount(static_cast<int>(plan.largestChanges.size()));
    for (int r = 0; r < grdMaioresVariacoes->rowCount(); ++r) {
        const PriceChange &c = plan.largestChanges[static_cast<std::size_t>(r)];
        // The percentage can be infinite; it then has no digits to format and is shown as a dash.
        const double pct = c.percent();
        grdMaioresVariacoes->setItem(r, 0, item(static_cast<qlonglong>(c.code), QString::number(c.code)));
        grdMaioresVariacoes->setItem(r, 1, item(c.before, number(c.before, "#,##0.00##")));
        grdMaioresVariacoes->setItem(r, 2, item(c.after, number(c.after, "#,##0.00##")));
        grdMaioresVariacoes->setItem(r, 3, item(std::isinf(pct) ? 1e300 : pct,
                                                std::isinf(pct) ? QStringLiteral("—") : number(pct, "#,##0.0")));
        for (int col = 1; col < 4; ++col)
            grdMaioresVariacoes->item(r, col)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Shown largest change first; a click on a title sorts by that column.
    grdMaioresVariacoes->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Switching sorting on sorts at once by the header's indicator. It was set to -1, no column,
    // just before, so the plan's order is kept; the two calls must stay in this order.
    grdMaioresVariacoes->setSortingEnabled(true);
    grdMaioresVariacoes->resizeColumnsToContents();

    btnSalvarProblemas = new QPushButton(QStringLiteral("&Salvar problemas..."), this);
    btnSalvarProblemas->setObjectName(QStringLiteral("btnSalvarProblemas"));
    btnSalvarProblemas->setEnabled(!plan.problems.empty());
    btnImportar = new QPushButton(QStringLiteral("&Importar"), this);
    btnImportar->setObjectName(QStringLiteral("btnImportar"));
    // Warnings do not block the import, errors do. The default button follows the same count, so
    // Enter cancels when there are errors.
    btnImportar->setEnabled(errors == 0);
    btnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    // Saving leaves the dialog open, so the user can still decide afterwards; the other two
    // buttons end exec() with the result btnImportarClick tests.
    connect(btnSalvarProblemas, &QPushButton::clicked, this, widgets::guard([this] { btnSalvarProblemasClick(); }));
    connect(btnImportar, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    (errors ? btnCancelar : btnImportar)->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblResumo);
    auto *problemsTitle = new QLabel(QStringLiteral("Problemas encontrados"), this);
    problemsTitle->setBuddy(grdProblemas);
    layout->addWidget(problemsTitle);
    // Spare height is shared two to one between the problems and the price changes.
    layout->addWidget(grdProblemas, 2);
    layout->addWidget(new QLabel(QStringLiteral("Maiores variações de preço"), this));
    layout->addWidget(grdMaioresVariacoes, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnSalvarProblemas);
    buttons->addStretch(1);
    buttons->addWidget(btnImportar);
    buttons->addWidget(btnCancelar);
    layout->addLayout(buttons);
}

// Fitted into the screen's free area as the module's windows are: at 150 %
// on a laptop its full size would run past the bottom of the screen, and its
// buttons with it.
void TF_ResumoImportacaoMercado::showEvent(QShowEvent *event)
{
    // Done on the first showing only, so a later one leaves the window where the user has moved
    // it.
    if (!placed_) {
        placed_ = true;
        framework::placeOnScreen(*this);
    }
    QDialog::showEvent(event);
}

// Lists the problems in the plan's order, whatever order the table on screen was sorted into. The
// text comes without a byte order mark; btnSalvarProblemasClick puts it in front.
std::string TF_ResumoImportacaoMercado::problemsCsv(const ImportPlan &plan)
{
    std::string csv = "Linha;Célula;Tipo;Problema\r\n";
    for (const ImportProblem &p : plan.problems)
        csv += std::to_string(p.row) + ";" + csvField(p.cell) + ";" + (p.error ? "Erro" : "Aviso") + ";" +
               csvField(p.text) + "\r\n";
    return csv;
}

void TF_ResumoImportacaoMercado::btnSalvarProblemasClick()
{
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Salvar problemas"),
                                                      QStringLiteral("problemas-importacao.csv"),
                                                      QStringLiteral("CSV (*.csv)"));
    // An empty name means the user cancelled the file dialog.
    if (file.isEmpty()) return;
    // Binary mode keeps the \r\n written by problemsCsv as it is; text mode on Windows would turn
    // it into \r\r\n.
    std::ofstream out(QFile::encodeName(file).toStdString(), std::ios::binary);
    // The mark tells spreadsheet applications that the text is UTF-8.
    out << "\xEF\xBB\xBF" << problemsCsv(plan_);
    // A file that cannot be opened leaves the stream in a failed state that lasts through the
    // output above, so opening needs no test of its own.
    if (!out) throw data::Error("Não foi possível gravar " + file.toStdString() + ".");
}

}  // namespace korva::costing
