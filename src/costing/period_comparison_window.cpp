/*
 * Shows one period beside another in a read-only grid that can be filtered, printed and exported.
 * The constructor fills the list of periods, preselects the unit's previous one and builds the
 * grid; after that, each change of period or of the differences option goes through Compara(),
 * which has the query rebuilt and reopened. Highlighting is worked out from the open rows while
 * cells are painted, so the highlight percentage needs no new query. Grid, print and export all
 * take their columns from kColumns, and a closed query stands for "nothing to compare".
 */
#include "costing/period_comparison_window.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

#include "costing/period_comparison.h"
#include "framework/listing.h"
#include "framework/tool_icons.h"
#include "session/routines.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/wait.h"

namespace korva::costing {

namespace {

// One column for the grid, the printed list and the export alike. A null format marks a text
// column: the grid then sets no display format and the print aligns it to the left instead of the
// right.
struct GridColumnSpec {
    const char *name;
    const char *field;
    const char *caption;
    int width;
    const char *format;
};
// The field names have to match the columns selected by prepareComparison(); a column added here
// without one there has nothing to show.
const GridColumnSpec kColumns[] = {
    {"grdComparacaoGRUPO", "GRUPO", "Grupo", 130, nullptr},
    {"grdComparacaoITEM", "ITEM", "Item", 230, nullptr},
    {"grdComparacaoFIGURA", "FIGURA", "Figura", 150, nullptr},
    {"grdComparacaoANTERIOR", "ANTERIOR", "Anterior", 90, "#,##0.00####"},
    {"grdComparacaoATUAL", "ATUAL", "Atual", 90, "#,##0.00####"},
    {"grdComparacaoDIFERENCA", "DIFERENCA", "Diferença", 90, "#,##0.00####"},
    {"grdComparacaoPERCENTUAL", "PERCENTUAL", "%", 60, "#,##0.00"},
    {"grdComparacaoSITUACAO", "SITUACAO", "Situação", 70, nullptr},
};

}  // namespace

// The order matters: the query and its data source exist before buildGrid() attaches the grid to
// them, and the signals are connected only after the list is filled, so that opening the window
// runs a single comparison, the call at the end.
TF_ComparacaoPeriodos::TF_ComparacaoPeriodos(double period, QWidget *owner) : TF_Single_Form5(owner), period_(period)
{
    setObjectName(QStringLiteral("F_ComparacaoPeriodos"));
    setWindowTitle(QStringLiteral("Comparação de Períodos"));
    resize(1000, 620);

    btnImprimir = addToolButton(QStringLiteral("btnImprimir"), QStringLiteral("&Imprimir"),
                                QStringLiteral("Imprimir a comparação"), framework::toolIcon(framework::ToolIcon::Print));
    btnExportar = addToolButton(QStringLiteral("btnExportar"), QStringLiteral("&Exportar"),
                                QStringLiteral("Exportar a comparação para .xlsx ou .csv"),
                                framework::toolIcon(framework::ToolIcon::Save));
    connect(btnImprimir, &QToolButton::clicked, this, widgets::guard([this] { btnImprimirClick(); }));
    connect(btnExportar, &QToolButton::clicked, this, widgets::guard([this] { btnExportarClick(); }));

    data::Connection &db = session::dataBase();
    comparison_ = std::make_unique<data::Query>(db);
    // The public pointer only refers to the query; comparison_ owns it.
    Q_Comparacao = comparison_.get();
    Q_Comparacao->objectName = "Q_Comparacao";
    dsComparacao = new widgets::DataSource(this);
    dsComparacao->setObjectName(QStringLiteral("dsComparacao"));
    dsComparacao->setDataSet(Q_Comparacao);

    QWidget *area = clientArea();
    lblPeriodo = new QLabel(area);
    lblPeriodo->setObjectName(QStringLiteral("lblPeriodo"));
    lblComparar = new QLabel(QStringLiteral("Comparar com"), area);
    cmbPeriodo = new QComboBox(area);
    cmbPeriodo->setObjectName(QStringLiteral("cmbPeriodo"));
    lblComparar->setBuddy(cmbPeriodo);
    chkDiferencas = new QCheckBox(QStringLiteral("Somente diferenças"), area);
    chkDiferencas->setObjectName(QStringLiteral("chkDiferencas"));
    lblDestaque = new QLabel(QStringLiteral("Destacar variações acima de (%)"), area);
    edtDestaque = new QDoubleSpinBox(area);
    edtDestaque->setObjectName(QStringLiteral("edtDestaque"));
    edtDestaque->setRange(0, 1000);
    edtDestaque->setDecimals(1);
    edtDestaque->setValue(10);
    lblDestaque->setBuddy(edtDestaque);

    // Every period, the unit's own first and newest first; the one compared is left out.
    data::Query periods(db);
    periods.sql().add("SELECT b.ID_BASE_CUSTO, u.DESCRICAO || ' - ' || COALESCE(b.PERIODO, '') NOME,");
    periods.sql().add("       CASE WHEN b.ID_UNIDADE = c.ID_UNIDADE THEN 0 ELSE 1 END OUTRA_UNIDADE");
    periods.sql().add("  FROM KORVA_CST.BASE_CUSTO b JOIN KORVA_CST.UNIDADE u ON u.ID_UNIDADE = b.ID_UNIDADE");
    periods.sql().add("  JOIN KORVA_CST.BASE_CUSTO c ON c.ID_BASE_CUSTO = :periodo");
    periods.sql().add(" WHERE b.ID_BASE_CUSTO <> c.ID_BASE_CUSTO");
    // Column 3 is OUTRA_UNIDADE, 0 for the periods of the same unit and 1 for the others, which
    // puts the unit's own periods on top.
    periods.sql().add(" ORDER BY 3, u.DESCRICAO, b.DATA_INICIAL DESC");
    periods.param("periodo").setFloat(period);
    periods.open();
    // The period's id travels as the item's data; Compara() reads it back from there.
    for (int r = 0; r < periods.recordCount(); ++r)
        cmbPeriodo->addItem(QString::fromStdString(periods.valueAt(r, 1).toText()), periods.valueAt(r, 0).toFloat());
    const data::Value previous = previousPeriod(db, period);
    // A combo box selects its first item by itself when it is filled, so a unit's first period
    // needs the explicit -1 to start with no choice rather than with another unit's period.
    cmbPeriodo->setCurrentIndex(previous.isNull() ? -1 : cmbPeriodo->findData(previous.toFloat()));

    data::Query self(db);
    self.sql().add("SELECT u.DESCRICAO || ' - ' || COALESCE(b.PERIODO, '') FROM KORVA_CST.BASE_CUSTO b");
    self.sql().add("  JOIN KORVA_CST.UNIDADE u ON u.ID_UNIDADE = b.ID_UNIDADE WHERE b.ID_BASE_CUSTO = :periodo");
    self.param("periodo").setFloat(period);
    self.open();
    lblPeriodo->setText(QStringLiteral("Período: ") + QString::fromStdString(self.isEmpty() ? "" : self.field(0).asText()));

    buildGrid();
    // The periods and the options on two lines, the list of periods as wide as
    // its line allows: on one line, with the list as wide as its longest name,
    // they pushed the options and the grid's right side off a laptop's screen.
    cmbPeriodo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The name no longer dictates the width: 24 characters is the least the list asks for, and its
    // stretch factor in the layout gives it the rest of the line.
    cmbPeriodo->setMinimumContentsLength(24);
    auto *choice = new QHBoxLayout;
    choice->addWidget(lblPeriodo);
    choice->addSpacing(16);
    choice->addWidget(lblComparar);
    choice->addWidget(cmbPeriodo, 1);
    auto *options = new QHBoxLayout;
    options->addWidget(chkDiferencas);
    options->addSpacing(16);
    options->addWidget(lblDestaque);
    options->addWidget(edtDestaque);
    options->addStretch(1);
    auto *layout = new QVBoxLayout(area);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(choice);
    layout->addLayout(options);
    layout->addWidget(cxGridComparacao, 1);

    connect(cmbPeriodo, &QComboBox::currentIndexChanged, this, widgets::guard([this] { Compara(); }));
    connect(chkDiferencas, &QCheckBox::toggled, this, widgets::guard([this] { Compara(); }));
    // A new percentage only repaints the cells, since highlightOf() reads the spin box each time
    // it is asked; the rows themselves do not depend on it.
    connect(edtDestaque, &QDoubleSpinBox::valueChanged, grdComparacao->viewport(), qOverload<>(&QWidget::update));
    Compara();
}

TF_ComparacaoPeriodos::~TF_ComparacaoPeriodos() = default;

// Needs dsComparacao to exist already. The grid is closed to editing, inserting and deleting
// because its rows are computed by a query and have no table to go back to.
void TF_ComparacaoPeriodos::buildGrid()
{
    cxGridComparacao = new widgets::Grid(clientArea());
    cxGridComparacao->setObjectName(QStringLiteral("cxGridComparacao"));
    grdComparacao = cxGridComparacao->view();
    grdComparacao->setObjectName(QStringLiteral("grdComparacao"));
    grdComparacao->setDataSource(dsComparacao);
    grdComparacao->setEditable(false);
    grdComparacao->setInserting(false);
    grdComparacao->setDeleting(false);
    grdComparacao->setHeaderAlignment(Qt::AlignCenter);
    for (const GridColumnSpec &c : kColumns) {
        widgets::GridColumn *column =
            grdComparacao->addColumn(QString::fromLatin1(c.name), QString::fromLatin1(c.field), QString::fromUtf8(c.caption));
        column->setWidth(c.width);
        column->setReadOnly(true);
        if (c.format) column->setDisplayFormat(QString::fromLatin1(c.format));
    }
    grdComparacao->setColumnAutoWidth(true);
    grdComparacao->setCustomDrawCell([this](widgets::CellPaint &cell) {
        if (cell.focusedRow) return;  // the selection's own colours keep its text readable
        switch (highlightOf(cell.row)) {
        case Highlight::Added: cell.background = QColor(0xD8, 0xF0, 0xD8); break;
        case Highlight::Removed: cell.background = QColor(0xF6, 0xD5, 0xD5); break;
        case Highlight::Beyond: cell.background = QColor(0xFF, 0xE9, 0xB0); break;
        case Highlight::None: break;
        }
    });
}

// Takes the row's position in the dataset, not a key. A closed query or a row out of range gives
// None, so a paint that comes while the comparison is closed reads nothing.
TF_ComparacaoPeriodos::Highlight TF_ComparacaoPeriodos::highlightOf(int row) const
{
    if (!Q_Comparacao->isOpen() || row < 0 || row >= Q_Comparacao->recordCount()) return Highlight::None;
    const std::string situacao = Q_Comparacao->valueAt(row, Q_Comparacao->fieldByName("SITUACAO").index()).toText();
    // These words are the ones prepareComparison() writes into SITUACAO; changing them in one
    // place alone would lose the highlight without any error.
    if (situacao == "Incluído") return Highlight::Added;
    if (situacao == "Excluído") return Highlight::Removed;
    if (situacao.empty()) return Highlight::None;
    const data::Value &percent = Q_Comparacao->valueAt(row, Q_Comparacao->fieldByName("PERCENTUAL").index());
    // A change from zero (or to or from nothing) has no percentage: it is beyond any.
    if (percent.isNull()) return Highlight::Beyond;
    // The size of the change counts, not its direction, and the limit itself is not beyond: with
    // 10 in the box, -12.5 is highlighted and exactly 10 is not.
    return std::fabs(percent.toFloat()) > edtDestaque->value() ? Highlight::Beyond : Highlight::None;
}

void TF_ComparacaoPeriodos::Compara()
{
    widgets::WaitCursor wait;
    // With no period chosen the query is closed, which empties the comparison and makes printing
    // and exporting do nothing.
    if (cmbPeriodo->currentIndex() < 0) {
        Q_Comparacao->close();
        return;
    }
    // The chosen period is the "previous" side and the window's own the "current" one, whatever
    // their dates. Swapping the two would turn the signs of the differences and exchange
    // "Incluído" with "Excluído".
    prepareComparison(*Q_Comparacao, cmbPeriodo->currentData().toDouble(), period_, chkDiferencas->isChecked());
    Q_Comparacao->open();
}

// Pairs each caption with its field in the grid's order. It works on the query as it stands, so
// btnExportarClick() checks that it is open first.
widgets::TableProducer TF_ComparacaoPeriodos::exportTable() const
{
    std::vector<std::pair<QString, std::string>> columns;
    for (const GridColumnSpec &c : kColumns) columns.emplace_back(QString::fromUtf8(c.caption), c.field);
    return widgets::datasetTable(*Q_Comparacao, std::move(columns));
}

void TF_ComparacaoPeriodos::btnExportarClick()
{
    if (!Q_Comparacao->isOpen()) return;
    widgets::exportWithDialog(this, QStringLiteral("Comparação"), exportTable());
}

std::unique_ptr<framework::TF_Listagem5> TF_ComparacaoPeriodos::listing() const
{
    // At the grid's own widths, not at those the screen stretched them to,
    // so that every column fits the page.
    auto report = std::make_unique<framework::TF_Listagem5>();
    report->QRLabel1->caption = QStringLiteral("Comparação de Períodos");
    report->setDataSource(dsComparacao);
    for (const GridColumnSpec &c : kColumns)
        report->addColumn(QString::fromUtf8(c.caption), QString::fromLatin1(c.field), c.width,
                          c.format ? Qt::AlignRight : Qt::AlignLeft);
    return report;
}

void TF_ComparacaoPeriodos::btnImprimirClick()
{
    // The report is a temporary object: it lives until Preview() returns and is then destroyed.
    if (Q_Comparacao->isOpen()) listing()->Preview();
}

// Works from the stored id of the dataset's current row. A period still being inserted has no
// stored figures to compare, so the user is warned and Abort ends the command; otherwise the
// window runs modally and is gone when this returns.
void TF_ComparacaoPeriodos::showPeriod(QWidget *parent, data::Query &period)
{
    const data::Field &id = period.fieldByName("ID_BASE_CUSTO");
    if (!period.isOpen() || period.isEmpty() || period.state() == data::DatasetState::Insert || id.isNull()) {
        widgets::showWarning(QStringLiteral("Grave o período antes de compará-lo."));
        throw widgets::Abort();
    }
    TF_ComparacaoPeriodos w(id.asFloat(), parent);
    w.exec();
}

}  // namespace korva::costing
