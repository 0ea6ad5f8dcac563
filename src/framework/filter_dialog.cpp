/*
 * Lets the user compose criteria rows and reopens a master query restricted by them. The rows live
 * in criterio_, which the grid edits through DS_Criterio and which is not emptied between calls,
 * so a later Filtro on the same dialog starts from the previous rows. Filtro drives the whole
 * path: it offers the master's fields, runs the dialog, has buildFilterStatement write the SQL,
 * tries it on teste_ and then rewrites the master. Signals of DS_Criterio run alongside, clearing
 * and locking the value columns to suit the operator. A caller reads OK to learn whether the
 * master was reopened.
 */
#include "framework/filter_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

#include "framework/base_windows.h"
#include "framework/tool_icons.h"
#include "session/routines.h"
#include "widgets/grid_view.h"
#include "widgets/guard.h"
#include "widgets/messages.h"

namespace korva::framework {

namespace {

// The object name is converted from Latin-1 and must stay within it, while the caption is a
// QString and may hold signs such as "−". The parent owns the button.
QToolButton *smallButton(QWidget *parent, const char *name, const QString &caption, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setMinimumSize(26, 22);
    return b;
}

std::string fieldText(data::Query &q, const char *name)
{
    return q.fieldByName(name).asText();
}

}  // namespace

// The false condition returns no rows but still describes the columns, which is what the dataset
// needs. The widths limit the input: 2 characters hold "OU", 15 hold "MAIOR IGUAL", and each value
// has 40. copyCriteria pairs columns by position, so their order matters too.
std::string TF_FiltroGlobal2::criteriaStatement()
{
    return "SELECT CAST('' AS VARCHAR(2)) conector, CAST('' AS VARCHAR(30)) campo, "
           "CAST('' AS VARCHAR(15)) operador, CAST('' AS VARCHAR(40)) valor1, CAST('' AS VARCHAR(40)) valor2 "
           "FROM dual WHERE 1 = 0";
}

// A closed source copies nothing, and `to` must accept new rows. The two must be different
// datasets: recordCount is read again on each pass and would grow with every row appended.
void TF_FiltroGlobal2::copyCriteria(data::Query &from, data::Query &to)
{
    if (!from.isOpen()) return;
    from.first();
    for (int r = 0; r < from.recordCount(); ++r) {
        to.append();
        // The shorter row sets the limit: from five columns into three, the first three are
        // copied.
        for (int c = 0; c < from.fieldCount() && c < to.fieldCount(); ++c) to.field(c).setValue(from.valueAt(r, c));
        to.post();
    }
}

TF_FiltroGlobal2::TF_FiltroGlobal2(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("F_FiltroGlobal2"));
    setWindowTitle(QStringLiteral("Filtro"));
    // Closing the window by its title bar rejects the dialog, which Filtro treats like B_Cancela.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setFixedSize(602, 309);

    data::Connection &db = session::dataBase();
    criterio_ = std::make_unique<data::Query>(db);
    criterio_->objectName = "Q_Criterio";
    criterio_->sql().setText(criteriaStatement());
    // These statements hold nothing but an SQL comment, so they change no table. As their own text
    // says, they are there to permit inserting, changing and deleting in the criteria dataset.
    Upd_Criterio.insertSql.setText("/* inserido para permitir inserir */");
    Upd_Criterio.modifySql.setText("/* inserido para permitir alterar */");
    Upd_Criterio.deleteSql.setText("/* inserido para permitir excluir */");
    criterio_->setCachedUpdates(true);
    criterio_->setUpdateObject(&Upd_Criterio);
    criterio_->afterInsert = [this](data::Query &q) { Q_CriterioAfterInsert(q); };
    teste_ = std::make_unique<data::Query>(db);
    teste_->objectName = "QryTeste";
    conectores_ = std::make_unique<data::Query>(db);
    campos_ = std::make_unique<data::Query>(db);
    operadores_ = std::make_unique<data::Query>(db);

    DS_Criterio = new widgets::DataSource(this);
    DS_Criterio->setObjectName(QStringLiteral("DS_Criterio"));
    DS_Criterio->setDataSet(criterio_.get());
    dsConectores_ = new widgets::DataSource(this);
    dsConectores_->setDataSet(conectores_.get());
    dsCampos_ = new widgets::DataSource(this);
    dsCampos_->setDataSet(campos_.get());
    dsOperadores_ = new widgets::DataSource(this);
    dsOperadores_->setDataSet(operadores_.get());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QToolBar *toolbar = whiteToolBar(QStringLiteral("ToolBar1"), this);
    B_OK = addToolButton(toolbar, QStringLiteral("B_OK"), QStringLiteral("&OK"), QString(), toolIcon(ToolIcon::Ok));
    B_Cancela = addToolButton(toolbar, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"), QString(),
                              toolIcon(ToolIcon::Cancel));
    layout->addWidget(toolbar);

    auto *heading = new QHBoxLayout;
    heading->setContentsMargins(8, 4, 8, 0);
    auto *title = new QLabel(QStringLiteral("Critério de Seleção"), this);
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    heading->addWidget(title);
    heading->addStretch();
    DBNavigator1Insert = smallButton(this, "DBNavigator1Insert", QStringLiteral("+"), QStringLiteral("Inserir critério"));
    DBNavigator1Delete = smallButton(this, "DBNavigator1Delete", QStringLiteral("−"), QStringLiteral("Excluir critério"));
    heading->addWidget(DBNavigator1Insert);
    heading->addWidget(DBNavigator1Delete);
    layout->addLayout(heading);

    DBCtrlGrid1 = new widgets::GridView(this);
    DBCtrlGrid1->setObjectName(QStringLiteral("DBCtrlGrid1"));
    DBCtrlGrid1->setDataSource(DS_Criterio);
    DBCtrlGrid1->setEditable(true);
    DBCtrlGrid1->setInserting(true);
    DBCtrlGrid1->setDeleting(true);
    DBCtrlGrid1->setColumnAutoWidth(true);
    auto *c3 = DBCtrlGrid1->addColumn(QStringLiteral("DBComboBox3"), QStringLiteral("conector"), QString());
    c3->setWidth(40);
    // Key and display are the same column in all three lookups, so a cell stores the very word it
    // shows, and criteria() can hand that word on unchanged.
    c3->setLookup(dsConectores_, QStringLiteral("CODIGO"), QStringLiteral("CODIGO"));
    auto *c1 = DBCtrlGrid1->addColumn(QStringLiteral("DBComboBox1"), QStringLiteral("campo"), QStringLiteral("Campo"));
    c1->setWidth(150);
    c1->setLookup(dsCampos_, QStringLiteral("CODIGO"), QStringLiteral("CODIGO"));
    auto *c2 =
        DBCtrlGrid1->addColumn(QStringLiteral("DBComboBox2"), QStringLiteral("operador"), QStringLiteral("Operador"));
    c2->setWidth(110);
    c2->setLookup(dsOperadores_, QStringLiteral("CODIGO"), QStringLiteral("CODIGO"));
    DBCtrlGrid1->addColumn(QStringLiteral("DBEdit1"), QStringLiteral("valor1"), QStringLiteral("Valor"))->setWidth(130);
    DBCtrlGrid1->addColumn(QStringLiteral("DBEdit2"), QStringLiteral("valor2"), QString())->setWidth(130);
    layout->addWidget(DBCtrlGrid1, 1);

    connect(B_OK, &QToolButton::clicked, this, widgets::guard([this] { B_OK1Click(); }));
    connect(B_Cancela, &QToolButton::clicked, this, widgets::guard([this] { B_Cancela1Click(); }));
    connect(DBNavigator1Insert, &QToolButton::clicked, this, widgets::guard([this] { criterio_->insert(); }));
    // With no row there is nothing to delete, so the click is ignored.
    connect(DBNavigator1Delete, &QToolButton::clicked, this, widgets::guard([this] {
                if (!criterio_->isEmpty()) criterio_->remove();
            }));
    // Reacts to a change of the operator column alone; typing a value does not clear anything. The
    // field is looked up on each signal and may be absent.
    connect(DS_Criterio, &widgets::DataSource::rowChanged, this, widgets::guard([this](int, int column) {
                const data::Field *op = criterio_->findField("operador");
                if (op && column == op->index()) DBComboBox2Change();
            }));
    // Read-only is a property of the whole column, not of a cell, so it has to be set again for
    // the operator of each row the cursor reaches.
    connect(DS_Criterio, &widgets::DataSource::cursorMoved, this, [this] { applyValueRules(); });
    connect(DS_Criterio, &widgets::DataSource::reset, this, [this] { applyValueRules(); });

    // campos_ stays unfilled here because its list depends on the master query, which Filtro
    // receives.
    listOf(*conectores_, {"E", "OU"});
    listOf(*operadores_, filterOperators());
    criterio_->open();
}

TF_FiltroGlobal2::~TF_FiltroGlobal2() = default;

// Builds a small result set out of constants: {"E", "OU"} becomes SELECT 'E' CODIGO FROM dual
// UNION ALL SELECT 'OU' CODIGO FROM dual. UNION ALL keeps duplicates.
void TF_FiltroGlobal2::listOf(data::Query &list, const std::vector<std::string> &values)
{
    std::string sql;
    for (const std::string &v : values)
        sql += (sql.empty() ? "SELECT " : " UNION ALL SELECT ") + data::Dialect::quoteText(v) + " CODIGO FROM dual";
    // An empty list still needs a valid statement with a CODIGO column, or the lookup would have
    // nothing to bind to.
    if (sql.empty()) sql = "SELECT CAST('' AS VARCHAR(30)) CODIGO FROM dual WHERE 1 = 0";
    list.close();
    list.sql().setText(sql);
    list.open();
}

// Only closes the dialog; the criteria are checked and applied in Filtro once exec returns.
void TF_FiltroGlobal2::B_OK1Click()
{
    accept();
}

void TF_FiltroGlobal2::B_Cancela1Click()
{
    reject();
}

// Gives a new row values that already name a known operator and the master's first field, leaving
// just the value to type. CampoDefault is empty when the master has no fields.
void TF_FiltroGlobal2::Q_CriterioAfterInsert(data::Query &q)
{
    q.fieldByName("conector").setText("E");
    q.fieldByName("operador").setText("IGUAL");
    q.fieldByName("campo").setText(CampoDefault);
}

// The values that the operator does not read are cleared at once.
void TF_FiltroGlobal2::DBComboBox2Change()
{
    // Clearing a field changes the row that this method reacts to; the flag makes a nested call
    // return at once.
    if (clearing_) return;
    clearing_ = true;
    try {
        const std::string op = fieldText(*criterio_, "operador");
        // "NULO" clears both values, "ENTRE" neither, and the other operators the second one.
        if (op == "NULO") criterio_->fieldByName("valor1").clear();
        if (op != "ENTRE") criterio_->fieldByName("valor2").clear();
    } catch (...) {
        // Without this reset, one exception would make later operator changes go unheeded.
        clearing_ = false;
        throw;
    }
    clearing_ = false;
    applyValueRules();
}

// The first value is typed for every operator but "NULO", the second only for "ENTRE".
void TF_FiltroGlobal2::applyValueRules()
{
    // With no current row there is no operator to read, and the columns keep their last state.
    if (!criterio_->isOpen() || criterio_->isEmpty()) return;
    const std::string op = fieldText(*criterio_, "operador");
    if (auto *c = DBCtrlGrid1->columnByField(QStringLiteral("valor1"))) c->setReadOnly(op == "NULO");
    if (auto *c = DBCtrlGrid1->columnByField(QStringLiteral("valor2"))) c->setReadOnly(op != "ENTRE");
}

// Reads by row number, so the cursor stays where it is. The five texts fill Criterion in the order
// of its members.
std::vector<Criterion> TF_FiltroGlobal2::criteria()
{
    std::vector<Criterion> rows;
    for (int r = 0; r < criterio_->recordCount(); ++r) {
        auto text = [&](const char *name) { return criterio_->valueAt(r, criterio_->fieldByName(name).index()).toText(); };
        rows.push_back({text("conector"), text("campo"), text("operador"), text("valor1"), text("valor2")});
    }
    return rows;
}

// The master must have its fields present, since their names and types decide which criteria are
// valid. Cancelling, a bad criterion or a refused test all return before the master's SQL is
// touched.
void TF_FiltroGlobal2::Filtro(data::Query &MTable)
{
    std::vector<std::string> names;
    std::vector<FilterField> fields;
    for (int i = 0; i < MTable.fieldCount(); ++i) {
        names.push_back(MTable.field(i).name());
        fields.push_back({MTable.field(i).name(), MTable.field(i).type()});
    }
    listOf(*campos_, names);
    CampoDefault = names.empty() ? std::string() : names.front();
    ParametersValues.clear();
    // The values are saved by position before the SQL is replaced, and setParams puts them back
    // afterwards.
    for (data::Param *p : MTable.params()) ParametersValues.push_back(p->value());
    // May still hold the conditions of an earlier filter; buildFilterStatement cuts them off at
    // the marker, so filters replace each other instead of adding up.
    const std::vector<std::string> work = MTable.sql().lines();

    if (criterio_->isOpen() && !criterio_->isEmpty()) criterio_->first();
    // Lowered before the dialog opens, so a result from an earlier call cannot pass for this one.
    OK = false;
    if (exec() != QDialog::Accepted) return;
    DBCtrlGrid1->commitInput();
    if (!criterio_->isEmpty()) criterio_->first();

    const FilterStatement f = buildFilterStatement(work, fields, criteria(), MTable.connection().dialect());
    if (f.error == FilterStatement::BadDate) {
        widgets::showError(QStringLiteral("Data Inválida!\n\rFormato válido : DD/MM/AAAA"));
        return;
    }
    if (f.error == FilterStatement::BadCriterion) {
        widgets::showError(QStringLiteral("Erro no Critério de Seleção!"));
        return;
    }

    auto setParams = [this](data::Query &q) {
        const std::vector<data::Param *> ps = q.params();
        // Stops at the shorter list. The criteria are written as literals, not as parameters, so
        // they do not shift the positions.
        for (std::size_t i = 0; i < ps.size() && i < ParametersValues.size(); ++i) ps[i]->setValue(ParametersValues[i]);
    };
    data::Connection &db = MTable.connection();
    teste_->close();
    teste_->sql().clear();
    for (const auto &l : f.test) teste_->sql().add(l);
    setParams(*teste_);
    bool accepted = false;
    try {
        // A statement the server refuses must not spoil an open transaction:
        // inside one, the test runs in a savepoint of its own.
        std::optional<data::Transaction> guard;
        if (db.inTransaction()) guard.emplace(db, false);
        teste_->open();
        accepted = teste_->isOpen();
        teste_->close();
        if (guard) guard->commit();
    } catch (const std::exception &) {
        // Whatever the server objects to is reported as an error in the criteria; its own message
        // is not shown.
        accepted = false;
    }
    if (!accepted) {
        widgets::showError(QStringLiteral("Erro no Critério de Seleção!"));
        return;
    }
    // The ordering lines come last because ORDER BY has to follow the WHERE part.
    MTable.sql().clear();
    for (const auto &l : f.lines) MTable.sql().add(l);
    for (const auto &l : f.ordering) MTable.sql().add(l);
    // Parameters belong to the new text, so they are set after it is complete and before the query
    // opens.
    setParams(MTable);
    MTable.open();
    // Reached only when open did not throw.
    OK = true;
}

}  // namespace korva::framework
