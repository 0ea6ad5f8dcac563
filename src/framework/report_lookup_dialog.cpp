/*
 * Runs a modal lookup over a caller's SQL statement and returns either one value per ticked row or
 * every column of a single row. Open copies the public parameters into call_, opens the statement
 * once to learn its columns, fits a fixed set of grid columns to them, then searches and shows the
 * window unless exactly one row is found. The search button and the situation boxes lead to the
 * same search, which rebuilds the statement and opens query_ again. query_, fields_ and
 * situationField_ last for one call, so the handlers that touch rows test query_ first.
 */
#include "framework/report_lookup_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

#include "data/error.h"
#include "framework/base_windows.h"
#include "framework/filter_statement.h"
#include "framework/key_routing.h"
#include "session/routines.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/wait.h"

namespace korva::framework {

// A QPointer turns null by itself when the window is destroyed, so a late user finds null rather
// than a dangling pointer.
QPointer<TF_PesquisaGlobal5Report> F_PesquisaGlobal5Report;

namespace {

// A flag column's value 1, whether the database gives it as a number or as text.
bool isOne(const data::Value &v)
{
    // Text is trimmed first, so a padded "1 " from a fixed-width column still counts as set. Types
    // outside these three count as not set.
    switch (v.type()) {
    case data::ValueType::Float:
    case data::ValueType::Integer: return v.toFloat() == 1.0;
    case data::ValueType::Text: return data::trimBlanks(*v.text()) == "1";
    default: return false;
    }
}

// The small pictures of the selection buttons: a ticked box, an empty box,
// and a box half ticked for the inversion.
QIcon selectionIcon(int kind)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 128), 1));
    p.setBrush(Qt::white);
    p.drawRect(2, 2, 11, 11);
    // The half fill goes over the white box but under the tick, which is then drawn in white so
    // that it shows against the navy.
    if (kind == 2) p.fillRect(3, 8, 10, 5, QColor(0, 0, 128));
    if (kind != 1) {
        p.setPen(QPen(kind == 2 ? Qt::white : QColor(0, 0, 128), 2));
        p.drawPolyline(QPolygonF({QPointF(4.5, 7.5), QPointF(7, 10.5), QPointF(11.5, 4.5)}));
    }
    return QIcon(pm);
}

QToolButton *selectionButton(QWidget *parent, const char *objectName, const QString &hint, int kind)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setToolTip(hint);
    b->setIcon(selectionIcon(kind));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace

// ---------------------------------------------------------------- TF_PesquisaGlobal5Report

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget *owner)
    : SearchLookupDialog(owner, "F_PesquisaGlobal5Report", true,
                         {"Iniciado", "Finalizado", "Contendo", "=", "<", "<=", ">", ">=", "<>"})
{
    // The positions of the comparison texts above matter: DefaultOperator counts them from 1, so
    // its default of 3 means "Contendo".
    B_Localiza = localiza_;
    pnlAtivo = new QFrame(Panel1);
    pnlAtivo->setObjectName(QStringLiteral("pnlAtivo"));
    auto *situation = new QVBoxLayout(pnlAtivo);
    situation->setContentsMargins(4, 0, 0, 0);
    situation->setSpacing(0);
    chkAtivos = new QCheckBox(QStringLiteral("Ativos"), pnlAtivo);
    chkAtivos->setObjectName(QStringLiteral("chkAtivos"));
    chkAtivos->setChecked(true);
    chkInativos = new QCheckBox(QStringLiteral("Inativos"), pnlAtivo);
    chkInativos->setObjectName(QStringLiteral("chkInativos"));
    situation->addWidget(chkAtivos);
    situation->addWidget(chkInativos);
    searchBar_.layout->addWidget(pnlAtivo);

    cxGrid1 = new widgets::Grid(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1DBTableView1 = cxGrid1->view();
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setHeaderBold(true);
    cxGrid1DBTableView1->setHeaderAlignment(Qt::AlignCenter);
    cxGrid1DBTableView1->setEditable(true);
    grdColunSelecionado = cxGrid1DBTableView1->addColumn(QStringLiteral("grdColunSelecionado"), QString());
    // Ticked is 1.0 and unticked 0.0, the same values setSelection and the double click write and
    // isOne reads back.
    grdColunSelecionado->setCheckBox(data::Value(1.0), data::Value(0.0), true);
    grdColunSelecionado->setWidth(24);
    // columns_ has a fixed layout that Open relies on: slot 0 is the selection, slots 1 to 9 the
    // statement's own columns, slot 10 the situation.
    columns_[0] = grdColunSelecionado;
    widgets::GridColumn **data[] = {&cxGrid1DBTableView1Column2, &cxGrid1DBTableView1Column3,
                                    &cxGrid1DBTableView1Column4, &cxGrid1DBTableView1Column5,
                                    &cxGrid1DBTableView1Column6, &cxGrid1DBTableView1Column7,
                                    &cxGrid1DBTableView1Column8, &cxGrid1DBTableView1Column9,
                                    &cxGrid1DBTableView1Column10};
    for (int i = 0; i < 9; ++i) {
        *data[i] =
            cxGrid1DBTableView1->addColumn(QStringLiteral("cxGrid1DBTableView1Column%1").arg(i + 2), QString());
        (*data[i])->setReadOnly(true);
        // The object names start at 2 while the slots start at 1: i = 0 makes
        // cxGrid1DBTableView1Column2 and stores it in slot 1.
        columns_[static_cast<std::size_t>(i + 1)] = *data[i];
    }
    grdAtivo = cxGrid1DBTableView1->addColumn(QStringLiteral("grdAtivo"), QString());
    grdAtivo->setReadOnly(true);
    grdAtivo->setVisible(false);
    columns_[10] = grdAtivo;
    cxGrid1DBTableView1->setDataSource(DataSource1);
    cxGrid1DBTableView1->setCustomDrawCell(
        [this](widgets::CellPaint &cell) { cxGrid1DBTableView1CustomDrawCell(cell); });
    layout_->addWidget(cxGrid1, 1);

    pnlMultiplasSelecao = new QFrame(this);
    pnlMultiplasSelecao->setObjectName(QStringLiteral("pnlMultiplasSelecao"));
    auto *multi = new QHBoxLayout(pnlMultiplasSelecao);
    multi->setContentsMargins(4, 2, 4, 2);
    b_SelecionarTodos = selectionButton(pnlMultiplasSelecao, "b_SelecionarTodos", QStringLiteral("Selecionar Todos"), 0);
    b_DesmarcarTodos = selectionButton(pnlMultiplasSelecao, "b_DesmarcarTodos", QStringLiteral("Desmarcar Todos"), 1);
    b_InverterSelecao =
        selectionButton(pnlMultiplasSelecao, "b_InverterSelecao", QStringLiteral("Inverter Seleção"), 2);
    multi->addWidget(b_SelecionarTodos);
    multi->addWidget(b_DesmarcarTodos);
    multi->addWidget(b_InverterSelecao);
    multi->addStretch(1);
    layout_->addWidget(pnlMultiplasSelecao);
    finishWindow(cxGrid1DBTableView1);

    using widgets::guard;
    connect(B_Localiza, &QToolButton::clicked, this, guard([this] { B_LocalizaClick(); }));
    // The boxes are connected through clicked, not toggled, because clicked is not emitted by
    // setChecked. Open can therefore reset both boxes without starting a search.
    connect(chkAtivos, &QCheckBox::clicked, this, guard([this] { chkAtivosClick(); }));
    connect(chkInativos, &QCheckBox::clicked, this, guard([this] { chkInativosClick(); }));
    connect(b_SelecionarTodos, &QToolButton::clicked, this, guard([this] { b_SelecionarTodosClick(); }));
    connect(b_DesmarcarTodos, &QToolButton::clicked, this, guard([this] { b_DesmarcarTodosClick(); }));
    connect(b_InverterSelecao, &QToolButton::clicked, this, guard([this] { b_InverterSelecaoClick(); }));
    connect(cxGrid1DBTableView1, &widgets::GridView::rowDoubleClicked, this,
            guard([this] { cxGrid1DBTableView1DblClick(); }));
    connect(Word_Search, &QLineEdit::textChanged, this, guard([this] { Word_SearchChange(); }));

    setSearchTabOrder(chkAtivos);
    setTabOrder(chkAtivos, chkInativos);
    setTabOrder(chkInativos, cxGrid1DBTableView1);

    ReiniciaParametros();
}

void TF_PesquisaGlobal5Report::ReiniciaParametros()
{
    // Assigning a fresh struct brings back the defaults declared in it, so a field added there
    // with an initialiser is reset here without further work.
    parametrosPesquisa = TParametrosPesquisa{};
}

void TF_PesquisaGlobal5Report::statementLines()
{
    data::SqlLines &lines = query_->sql();
    lines.clear();
    // The caller's statement becomes the derived table T, so the conditions added later can name
    // its result columns, aliases included, whatever joins or grouping it has inside.
    lines.add("SELECT T.*  FROM (");
    lines.add(call_.Sql);
    lines.add(") T ");
    lines.add(kWhereMarker);
    lines.add(kOrderByMarker);
}

void TF_PesquisaGlobal5Report::MontaConsulta()
{
    if (!query_) return;
    statementLines();
    widgets::WaitCursor wait;
    query_->open();
}

std::optional<std::vector<std::string>> TF_PesquisaGlobal5Report::Open()
{
    // One call at a time: a second one would free the rows the first one lists.
    if (query_) {
        widgets::reportException(std::make_exception_ptr(data::Error("the lookup dialog is already open")));
        return std::nullopt;
    }
    // Whatever happens, the next caller starts from the defaults and nothing
    // of this call's rows survives it.
    struct CallScope {
        // The grid is detached before the query is freed, as it would otherwise still refer to the
        // freed rows. The guard sits outside the try block, so it also runs after an error was
        // reported, and after the refusal above, so a refused second call leaves the first one's
        // rows alone. The returned list is built before the guard runs.
        TF_PesquisaGlobal5Report *w;
        ~CallScope()
        {
            w->DataSource1->setDataSet(nullptr);
            w->query_.reset();
            w->fields_.clear();
            w->situationField_.clear();
            w->ReiniciaParametros();
        }
    } scope{this};
    // The call works from its own copy, so changes to parametrosPesquisa while the window is open
    // do not reach it.
    call_ = parametrosPesquisa;

    try {
        const bool multi = call_.utilizaMultiplasSelecao;
        pnlMultiplasSelecao->setVisible(multi);

        query_ = std::make_unique<data::Query>(session::dataBase());
        query_->objectName = "Query";
        // The ticks change the rows in memory only.
        query_->setCachedUpdates(true);
        query_->setUpdateObject(&UPD_Query);
        DataSource1->setDataSet(query_.get());
        // This first opening has no condition. It supplies the column names and types for the
        // search bar and the sample rows for the column widths further down.
        MontaConsulta();
        fields_ = columnsOf(*query_);

        // Nine data slots and the situation make ten, and SEL makes eleven in multi-select mode.
        // With ten columns and no situation among them, the tenth gets no grid column but can
        // still be searched and is still returned for a single row.
        if (static_cast<int>(fields_.size()) > (multi ? 11 : 10))
            throw data::Error("the lookup statement has more columns than the dialog shows (ten, and SEL)");

        // The situation column: the one named, or ATIVO when the statement
        // mentions it and has such a column.
        std::string situation = call_.nomeCampoAtivo;
        // A column the caller named must exist, so its absence is an error below. ATIVO is only a
        // guess, and without such a column the dialog simply has no situation filter. A statement
        // like SELECT * FROM X does not contain the text, so it gets no filter even if X has the
        // column.
        const bool named = !situation.empty();
        if (!named && data::upperAscii(call_.Sql).find("ATIVO") != std::string::npos) situation = "ATIVO";
        int situationIndex = -1, selIndex = -1;
        for (int i = 0; i < static_cast<int>(fields_.size()); ++i) {
            const std::string &name = fields_[static_cast<std::size_t>(i)].name;
            // The first match wins when a name occurs twice; a later duplicate is treated as an
            // ordinary column.
            if (!situation.empty() && situationIndex < 0 && data::equalsNoCase(name, situation)) situationIndex = i;
            if (multi && selIndex < 0 && data::upperAscii(name) == "SEL") selIndex = i;
        }
        if (named && situationIndex < 0)
            throw data::Error("the lookup statement has no column " + situation);
        if (multi && selIndex < 0) throw data::Error("the lookup statement has no selection column SEL");
        // The name is kept in the database's spelling because search quotes it, and quoted
        // identifiers can be case-sensitive. A caller may pass "ativo" where the column is ATIVO.
        situationField_ = situationIndex >= 0 ? fields_[static_cast<std::size_t>(situationIndex)].name : std::string();
        // The panel's hidden state doubles as the switch for the situation filter in search and
        // for the red rows. Hiding only the boxes leaves the filter on, with chkAtivos ticked
        // further down.
        pnlAtivo->setVisible(situationIndex >= 0);
        chkAtivos->setVisible(!call_.EscondeCheckAtivoInativo);
        chkInativos->setVisible(!call_.EscondeCheckAtivoInativo);

        // The columns: the selection, up to nine of the statement's own in
        // their order, and the situation (never shown).
        grdColunSelecionado->setFieldName(selIndex >= 0 ? QString::fromStdString(fields_[selIndex].name) : QString());
        // A blank: an empty caption would fall back to the field's name.
        grdColunSelecionado->setCaption(QStringLiteral(" "));
        grdColunSelecionado->setVisible(multi);
        grdAtivo->setFieldName(QString::fromStdString(situationField_));
        // The next free slot. For the columns SEL, CODE, NAME, ATIVO in multi-select mode, CODE
        // takes slot 1 and NAME slot 2, next ends at 3 and shown is 2. ComboBox1 lists CODE and
        // NAME in that order, so DefaultField 2 picks NAME.
        std::size_t next = 1;
        ComboBox1->clear();
        for (int i = 0; i < static_cast<int>(fields_.size()); ++i) {
            if (i == situationIndex || i == selIndex) continue;
            const QString name = QString::fromStdString(fields_[static_cast<std::size_t>(i)].name);
            ComboBox1->addItem(name);
            if (next <= 9) columns_[next++]->setFieldName(name);
        }
        const int shown = static_cast<int>(next) - 1;
        // The grid columns are reused by each call, so unused slots are hidden and lose the field
        // name a previous call may have left in them.
        for (std::size_t c = 1; c <= 9; ++c) {
            columns_[c]->setVisible(c < next);
            if (c >= next) columns_[c]->setFieldName(QString());
        }
        // A few columns share the grid's width; more are as wide as their content.
        const int n = shown + (multi ? 1 : 0);
        // The selection column counts here, the hidden situation column does not. The four-column
        // example above gives n = 3, so its columns share the width, from equal starting widths of
        // 64.
        cxGrid1DBTableView1->setColumnAutoWidth(n <= 3);
        if (n <= 3) {
            for (std::size_t c = 1; c < next; ++c) columns_[c]->setWidth(64);
        } else {
            // At most 200 rows are measured, so a long listing does not delay the window, and the
            // limit of 360 keeps one long text from pushing the others out of sight.
            const int rows = std::min(query_->recordCount(), 200);
            const QFontMetrics fm(cxGrid1DBTableView1->font());
            const QFontMetrics title(cxGrid1DBTableView1->header()->font());
            for (std::size_t c = 1; c < next; ++c) {
                int width = title.horizontalAdvance(columns_[c]->caption()) + 16;
                for (int r = 0; r < rows; ++r)
                    width = std::max(width, fm.horizontalAdvance(columns_[c]->displayText(r)) + 12);
                columns_[c]->setWidth(std::min(width, 360));
            }
        }

        // The search box may already hold text, and textChanged would not fire for it, so the
        // button's state is set here as well.
        B_Localiza->setEnabled(!Word_Search->text().isEmpty());
        setToolButtonVisible(ToolBar1, B_Localiza, true);
        Panel1->setVisible(true);
        Pesquisar1->setEnabled(true);
        preselect(call_.DefaultField, call_.DefaultOperator);
        Tag = 1;

        // What showing the dialog does, done before it shows: a search that
        // finds a single row accepts it without showing anything.
        chkAtivos->setChecked(true);
        chkInativos->setChecked(false);
        // The search must come first: exec runs only when it did not find exactly one row. No rows
        // at all still shows the window, so the user can change the search.
        const bool accepted = search() == 1 || exec() == QDialog::Accepted;
        if (!accepted || !query_->isOpen()) return std::nullopt;
        return result();
    } catch (...) {
        widgets::reportException(std::current_exception());
        return std::nullopt;
    }
}

std::optional<std::vector<std::string>> TF_PesquisaGlobal5Report::result()
{
    data::Query &q = *query_;
    // A tick just made may still be an unposted edit of the current row; posting it first makes
    // the loop below count it.
    if (q.state() != data::DatasetState::Browse) q.post();
    std::vector<std::string> list;
    // A single listed row is returned whole even in multi-select mode, SEL included and whether
    // ticked or not. Otherwise, with ResultField 1, the rows (1, 10), (0, 11), (1, 12) give "10"
    // and "12". With no row ticked the list is empty, which differs from the none of a cancel.
    if (call_.utilizaMultiplasSelecao && q.recordCount() != 1) {
        if (call_.ResultField < 0 || call_.ResultField >= q.fieldCount())
            throw data::Error("the lookup's ResultField " + std::to_string(call_.ResultField) +
                              " is not a column of its statement");
        const int sel = q.fieldByName(grdColunSelecionado->fieldName().toStdString()).index();
        for (int r = 0; r < q.recordCount(); ++r)
            if (isOne(q.valueAt(r, sel))) list.push_back(q.valueAt(r, call_.ResultField).toText());
        return list;
    }
    // No row to take the values from: nothing was chosen, the same as a cancel.
    if (q.isEmpty()) return std::nullopt;
    // The values come from the current row, the one the user stands on when pressing OK.
    for (int i = 0; i < q.fieldCount(); ++i) list.push_back(q.field(i).asText());
    return list;
}

int TF_PesquisaGlobal5Report::search()
{
    if (!query_) return -1;
    // isHidden, not isVisible: the first search runs before the window is shown, when isVisible is
    // still false for every child.
    const bool situation = !pnlAtivo->isHidden();
    if (situation && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
        widgets::showInformation(QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"));
        // Thrown before the statement is touched, so the rows listed so far stay as they are.
        throw widgets::Abort();
    }
    widgets::WaitCursor wait;
    // Starting again from the bare statement drops the conditions of the previous search, which
    // would otherwise pile up.
    statementLines();
    const data::Dialect &dialect = query_->connection().dialect();
    // With no column to search in (a statement of SEL and situation only) every row qualifies.
    setSearchCondition(query_->sql(),
                       ComboBox1->count() > 0 ? searchBar_.condition(dialect, fields_) : std::string("WHERE 1 = 1 "));
    if (situation) {
        const bool active = chkAtivos->isChecked(), inactive = chkInativos->isChecked();
        // The added text starts with AND and so needs a WHERE before it, which is why the case
        // without search columns supplies one that is always true. Only chkAtivos ticked compares
        // the column with 1, only chkInativos with 0. Both ticked add no restriction, and only
        // then can rows with a null situation appear.
        query_->sql().add(active && inactive ? std::string()
                                             : " AND " + dialect.quoteIdentifier(situationField_) +
                                                   (active ? " = 1 " : " = 0 "));
    }
    query_->open();
    if (query_->recordCount() > 0) query_->first();
    return query_->recordCount();
}

void TF_PesquisaGlobal5Report::B_LocalizaClick()
{
    // A search that finds a single row has found what the user wanted.
    if (search() == 1) B_OKClick();
}

void TF_PesquisaGlobal5Report::chkAtivosClick()
{
    // A changed situation box searches at once, so it too can accept the dialog when a single row
    // remains.
    B_LocalizaClick();
}

void TF_PesquisaGlobal5Report::chkInativosClick()
{
    B_LocalizaClick();
}

void TF_PesquisaGlobal5Report::runSearch()
{
    B_LocalizaClick();
}

void TF_PesquisaGlobal5Report::Word_SearchChange()
{
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

void TF_PesquisaGlobal5Report::setSelection(int how)
{
    // how is 1 to tick every listed row, 0 to clear them and -1 to invert them. Rows that the
    // current search left out are not touched.
    data::Query *q = query_.get();
    if (!q || !q->isOpen() || q->isEmpty() || !call_.utilizaMultiplasSelecao) return;
    // A pending edit is posted before the current row moves, and so that valueAt sees its tick.
    if (q->state() != data::DatasetState::Browse) q->post();
    const int sel = q->fieldByName(grdColunSelecionado->fieldName().toStdString()).index();
    const data::Bookmark here = q->bookmark();
    // The grid is told once at the end rather than at every row.
    DataSource1->setDataSet(nullptr);
    // A destructor reattaches the grid, so it gets its rows back even when a row fails to post.
    struct Reattach {
        TF_PesquisaGlobal5Report *w;
        data::Query *q;
        ~Reattach() { w->DataSource1->setDataSet(q); }
    } reattach{this, q};
    for (int r = 0; r < q->recordCount(); ++r) {
        const bool on = how == 1 || (how == -1 && !isOne(q->valueAt(r, sel)));
        // Rows already in the wanted state are skipped. A null counts as off but is written
        // anyway, so clearing leaves 0 in it. When inverting, a row with 1 gets on = false and is
        // written as 0.
        if (isOne(q->valueAt(r, sel)) == on && !q->valueAt(r, sel).isNull()) continue;
        q->moveTo(r);
        q->edit();
        q->field(sel).setValue(data::Value(on ? 1.0 : 0.0));
        q->post();
    }
    q->gotoBookmark(here);
}

void TF_PesquisaGlobal5Report::b_SelecionarTodosClick()
{
    setSelection(1);
}

void TF_PesquisaGlobal5Report::b_DesmarcarTodosClick()
{
    setSelection(0);
}

void TF_PesquisaGlobal5Report::b_InverterSelecaoClick()
{
    setSelection(-1);
}

void TF_PesquisaGlobal5Report::cxGrid1DBTableView1DblClick()
{
    data::Query *q = query_.get();
    if (!q || !q->isOpen() || q->isEmpty()) return;
    // Double-clicking adds this row to the ticks and accepts, so rows ticked earlier are returned
    // along with it.
    if (call_.utilizaMultiplasSelecao) {
        const int sel = q->fieldByName(grdColunSelecionado->fieldName().toStdString()).index();
        q->edit();
        q->field(sel).setValue(data::Value(1.0));
        q->post();
    }
    B_OKClick();
}

void TF_PesquisaGlobal5Report::cxGrid1DBTableView1CustomDrawCell(widgets::CellPaint &cell)
{
    // The focused row keeps its own colours, since red text would be hard to read on the dark
    // blue.
    if (cell.focusedRow) {
        cell.background = QColor(10, 36, 106);
        cell.text = Qt::white;
        return;
    }
    bool inactive = false;
    if (!pnlAtivo->isHidden() && query_ && query_->isOpen() && !situationField_.empty()) {
        if (const data::Field *f = query_->findField(situationField_))
            inactive = cell.row >= 0 && cell.row < query_->recordCount() &&
                       !isOne(query_->valueAt(cell.row, f->index()));
    }
    cell.text = inactive ? QColor(Qt::red) : QColor(Qt::black);
}

void TF_PesquisaGlobal5Report::FormShow()
{
    Word_Search->setFocus(Qt::OtherFocusReason);
    // With the text selected, the first key typed replaces whatever the box holds.
    Word_Search->selectAll();
}

}  // namespace korva::framework
