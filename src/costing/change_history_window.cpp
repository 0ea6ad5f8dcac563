/*
 * Shows the recorded changes of a period, an allocation group or a single row as a two-level tree:
 * operations at the top, the changes each one made below. The entry functions at the end check the
 * caller's current row, build the subject and title, and run the window. Every filter change goes
 * through Filtra, which rebuilds and reopens the query and then reloads the model. The model keeps
 * just the operations' row ranges and reads the cells from the open query, so the two must be
 * renewed together. Export and print work on the same filtered query, as a flat list.
 */
#include "costing/change_history_window.h"

#include <QDate>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <set>

#include "costing/costing_figures.h"
#include "data/error.h"
#include "framework/listing.h"
#include "framework/tool_icons.h"
#include "session/routines.h"
#include "widgets/guard.h"
#include "widgets/locale_format.h"
#include "widgets/messages.h"
#include "widgets/wait.h"

namespace korva::costing {

namespace {

// Operations with more changes than this (an import) start folded.
constexpr int kUnfoldedChanges = 50;

// A column of the flat list that export and print share; the field must be one that prepareHistory
// selects.
struct ListColumn {
    const char *title;
    const char *field;
    int printWidth;  // 0: exported, not printed
};
// The operation number and the database user go to the export alone, since their width is 0. The
// printed widths add up to 950, so widening one column takes room from the others or widens the
// page's list.
const ListColumn kList[] = {{"Operação", "ID_OPERACAO", 0},
                            {"Data/hora", "DATA_ALTERACAO", 115},
                            {"Usuário", "USUARIO_ERP", 85},
                            {"Usuário do banco", "USUARIO_BANCO", 0},
                            {"Ação", "DESCRICAO_ACAO", 60},
                            {"Tabela", "DESCRICAO_TABELA", 120},
                            {"Registro", "REGISTRO", 170},
                            {"Campo", "DESCRICAO_COLUNA", 120},
                            {"Valor anterior", "VALOR_ANTERIOR", 110},
                            {"Valor novo", "VALOR_NOVO", 170}};

// A null value reads as an empty cell, so an inclusion without a previous value shows a blank.
QString text(const data::Value &v)
{
    return v.isNull() ? QString() : QString::fromStdString(v.toText());
}

// The key of the dataset's current row; refuses a row not saved yet.
double currentKey(data::Query &q, const std::string &field)
{
    const data::Field &f = q.fieldByName(field);
    // The checks run from the dataset to the field: a closed or empty dataset has no current row,
    // and a row still being inserted may already carry a key that the database doesn't know.
    if (!q.isOpen() || q.isEmpty() || q.state() == data::DatasetState::Insert || f.isNull()) {
        widgets::showWarning(QStringLiteral("Grave o registro antes de consultar o seu histórico."));
        // The exception leaves the entry function before its window is built, so no history query
        // runs for a row without a usable key.
        throw widgets::Abort();
    }
    return f.asFloat();
}

// Gives the field as the user sees it, through its display format. A field the dataset lacks, or a
// null one, gives an empty text, which the callers use to leave that part out of the title.
QString fieldText(data::Query &q, const char *field)
{
    data::Field *f = q.findField(field);
    return f && !f->isNull() ? widgets::displayText(f->value(), f->displayFormat()) : QString();
}

}  // namespace

// ---------------------------------------------------------------- the model

HistoryModel::HistoryModel(QObject *parent) : QAbstractItemModel(parent) {}

void HistoryModel::reload(data::Query *history)
{
    // The reset tells the view to drop its indexes before the operations change: their internal
    // ids are positions in the old list. A null or closed query leaves an empty tree.
    beginResetModel();
    history_ = history;
    operations_ = history && history->isOpen() ? historyOperations(*history) : std::vector<HistoryOperation>();
    endResetModel();
}

// A change's internal id is its operation's number plus one; an operation's is 0.
QModelIndex HistoryModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount) return {};
    if (!parent.isValid())
        return row < static_cast<int>(operations_.size()) ? createIndex(row, column, quintptr(0)) : QModelIndex();
    // The tree has two levels, so a change has no children.
    if (parent.internalId() != 0) return {};
    const HistoryOperation &op = operations_[static_cast<std::size_t>(parent.row())];
    if (row >= op.rowCount) return {};
    // The parent's row travels in the id, shifted by one to keep 0 for operations. A change of the
    // operation in row 2 gets id 3, and parent() turns 3 back into row 2.
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex HistoryModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == 0) return {};
    // Parents are given in column 0, the one column under which rowCount() reports children.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr(0));
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid()) return static_cast<int>(operations_.size());
    if (parent.internalId() != 0 || parent.column() != 0) return 0;
    return operations_[static_cast<std::size_t>(parent.row())].rowCount;
}

int HistoryModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QString HistoryModel::operationText(const HistoryOperation &op, int column) const
{
    switch (column) {
    case Time: return widgets::formatDateTime(op.time);
    case User:
        // A change made without an ERP user is listed under the database user instead.
        return op.user.empty() ? QString::fromStdString(op.databaseUser) : QString::fromStdString(op.user);
    case Table: {
        QStringList tables;
        for (const std::string &t : op.tables) tables << QString::fromStdString(t);
        return tables.join(QStringLiteral(", "));
    }
    case Row: return op.rowCount == 1 ? QStringLiteral("1 alteração") : QStringLiteral("%1 alterações").arg(op.rowCount);
    // The description of a copy or an import takes the column of the new values; for an ordinary
    // save it is empty.
    case After: return QString::fromStdString(op.summary);
    default: return {};
    }
}

// Here row is a row of the query, not of the tree: data() adds the operation's first row to the
// position under it. With firstRow 10, the third change (row 2) reads query row 12.
QString HistoryModel::changeText(int row, int column) const
{
    const char *field = nullptr;
    switch (column) {
    case Time: field = "DESCRICAO_ACAO"; break;
    case Table: field = "DESCRICAO_TABELA"; break;
    case Row: field = "REGISTRO"; break;
    case Field: field = "DESCRICAO_COLUNA"; break;
    case Before: field = "VALOR_ANTERIOR"; break;
    case After: field = "VALOR_NOVO"; break;
    // The user column stays blank on a change, as its operation's line already names the user.
    default: return {};
    }
    return text(history_->valueAt(row, history_->fieldByName(field).index()));
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !history_) return {};
    const bool change = index.internalId() != 0;
    // A change finds its operation through its id less one, an operation through its own row.
    const HistoryOperation &op =
        operations_[static_cast<std::size_t>(change ? index.internalId() - 1 : static_cast<quintptr>(index.row()))];
    if (role == Qt::DisplayRole)
        return change ? changeText(op.firstRow + index.row(), index.column()) : operationText(op, index.column());
    // The tooltip gives the database user even where the cell shows the ERP user.
    if (role == Qt::ToolTipRole && !change && index.column() == User)
        return QStringLiteral("Usuário do banco: ") + QString::fromStdString(op.databaseUser);
    if (role == Qt::FontRole && !change) {
        QFont f;
        f.setBold(true);
        return f;
    }
    return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The section number indexes these titles directly, while the check is against ColumnCount: a
    // new column needs its title here, in the same position.
    static const char *const titles[] = {"Data/hora", "Usuário", "Tabela", "Registro", "Campo", "Anterior", "Novo"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(titles[section]) : QVariant();
}

// ---------------------------------------------------------------- the window

TF_HistoricoAlteracoes::TF_HistoricoAlteracoes(const HistorySubject &subject, const QString &title, QWidget *owner)
    : TF_Single_Form5(owner), subject_(subject)
{
    setObjectName(QStringLiteral("F_HistoricoAlteracoes"));
    setWindowTitle(QStringLiteral("Histórico de Alterações - ") + title);
    resize(1000, 600);

    btnImprimir = addToolButton(QStringLiteral("btnImprimir"), QStringLiteral("&Imprimir"),
                                QStringLiteral("Imprimir o histórico"), framework::toolIcon(framework::ToolIcon::Print));
    btnExportar = addToolButton(QStringLiteral("btnExportar"), QStringLiteral("&Exportar"),
                                QStringLiteral("Exportar o histórico para .xlsx ou .csv"),
                                framework::toolIcon(framework::ToolIcon::Save));
    connect(btnImprimir, &QToolButton::clicked, this, widgets::guard([this] { btnImprimirClick(); }));
    connect(btnExportar, &QToolButton::clicked, this, widgets::guard([this] { btnExportarClick(); }));

    history_ = std::make_unique<data::Query>(session::dataBase());
    Q_Historico = history_.get();
    Q_Historico->objectName = "Q_Historico";
    dsHistorico = new widgets::DataSource(this);
    dsHistorico->setObjectName(QStringLiteral("dsHistorico"));
    dsHistorico->setDataSet(Q_Historico);

    model_ = new HistoryModel(this);
    trvHistorico = new QTreeView(clientArea());
    trvHistorico->setObjectName(QStringLiteral("trvHistorico"));
    trvHistorico->setModel(model_);
    // With equal row heights the view need not measure each row, which matters for imports with
    // many changes.
    trvHistorico->setUniformRowHeights(true);
    trvHistorico->setAlternatingRowColors(true);
    trvHistorico->setSelectionBehavior(QAbstractItemView::SelectRows);
    lblTotal = new QLabel(clientArea());
    lblTotal->setObjectName(QStringLiteral("lblTotal"));

    auto *layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(buildFilters());
    layout->addWidget(trvHistorico, 1);
    layout->addWidget(lblTotal);
    // The order counts: Filtra reads the filter controls and fills the model and the total label,
    // so all must exist by now. fillUsers then reads the rows of this first query, before a filter
    // can narrow them.
    Filtra();
    fillUsers();
}

void TF_HistoricoAlteracoes::FormShow()
{
    if (columnsFitted_) return;
    columnsFitted_ = true;
    fitColumns();
}

// The columns share the list's width when the window first shows, whatever
// the screen gave it ("Novo" takes what is left): fixed widths left the new
// values out of sight at 150 % on a 1366 x 768 screen. The user's own
// widths stand after that.
void TF_HistoricoAlteracoes::fitColumns()
{
    // Applies a pending layout first; otherwise the viewport could still have the width from
    // before the window was laid out.
    if (QLayout *l = layout()) l->activate();
    const int width = trvHistorico->viewport()->width();
    // The shares add up to 0.88, so the last column is left about 12 %: of 1000 pixels, some 880
    // are given out here and 120 remain.
    for (const auto &[column, share] : {std::pair{HistoryModel::Time, 0.20}, {HistoryModel::User, 0.11},
                                        {HistoryModel::Table, 0.13}, {HistoryModel::Row, 0.20},
                                        {HistoryModel::Field, 0.13}, {HistoryModel::Before, 0.11}})
        trvHistorico->setColumnWidth(column, static_cast<int>(width * share));
}

// The users who changed something of the subject, from the first, unfiltered list.
void TF_HistoricoAlteracoes::fillUsers()
{
    // The set drops repeated names and sorts them. Changes without an ERP user add no entry.
    std::set<QString> users;
    const int user = Q_Historico->fieldByName("USUARIO_ERP").index();
    for (int r = 0; r < Q_Historico->recordCount(); ++r)
        if (const data::Value &v = Q_Historico->valueAt(r, user); !v.isNull()) users.insert(text(v));
    // While this flag is set, a selection signal from the combo box runs no query.
    filling_ = true;
    for (const QString &u : users) cmbUsuario->addItem(u, u);
    filling_ = false;
}

TF_HistoricoAlteracoes::~TF_HistoricoAlteracoes() = default;

QLayout *TF_HistoricoAlteracoes::buildFilters()
{
    QWidget *area = clientArea();
    lblUsuario = new QLabel(QStringLiteral("Usuário"), area);
    cmbUsuario = new QComboBox(area);
    cmbUsuario->setObjectName(QStringLiteral("cmbUsuario"));
    // The empty item data is what filter() passes on, and prepareHistory adds no condition for an
    // empty text. The other two combo boxes work the same way.
    cmbUsuario->addItem(QStringLiteral("(Todos)"), QString());
    lblUsuario->setBuddy(cmbUsuario);

    chkDe = new QCheckBox(QStringLiteral("De"), area);
    chkDe->setObjectName(QStringLiteral("chkDe"));
    // The dates start at the last month but limit nothing until their check boxes are ticked.
    edtDe = new QDateEdit(QDate::currentDate().addMonths(-1), area);
    edtDe->setObjectName(QStringLiteral("edtDe"));
    chkAte = new QCheckBox(QStringLiteral("Até"), area);
    chkAte->setObjectName(QStringLiteral("chkAte"));
    edtAte = new QDateEdit(QDate::currentDate(), area);
    edtAte->setObjectName(QStringLiteral("edtAte"));
    for (QDateEdit *e : {edtDe, edtAte}) {
        e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        e->setCalendarPopup(true);
    }

    lblTabela = new QLabel(QStringLiteral("Tabela"), area);
    cmbTabela = new QComboBox(area);
    cmbTabela->setObjectName(QStringLiteral("cmbTabela"));
    cmbTabela->addItem(QStringLiteral("(Todas)"), QString());
    for (const FigureTable &t : costingTables()) {
        // Offers the tables that can hold changes of the subject: a row's own table, the tables
        // that belong to a period, or the group, its distribution and the cost objects.
        const bool belongs = subject_.kind == HistorySubject::Kind::Row ? t.table == subject_.table
                             : subject_.kind == HistorySubject::Kind::Period
                                 ? t.inPeriod()
                                 : t.table == "KORVA_CST.GRUPO_RATEIO" || t.table == "KORVA_CST.GRUPO_RATEIO_DISTRIBUICAO" ||
                                       t.table == "KORVA_GER.OBJETO_CUSTO";
        if (belongs) cmbTabela->addItem(QString::fromStdString(t.caption), QString::fromStdString(t.table));
    }
    lblTabela->setBuddy(cmbTabela);
    lblCampo = new QLabel(QStringLiteral("Campo"), area);
    cmbCampo = new QComboBox(area);
    cmbCampo->setObjectName(QStringLiteral("cmbCampo"));
    lblCampo->setBuddy(cmbCampo);
    // Filled before the signals are connected below, so building the controls starts no query.
    fillColumns();

    auto *row = new QHBoxLayout;
    row->addWidget(lblUsuario);
    row->addWidget(cmbUsuario);
    row->addSpacing(12);
    row->addWidget(chkDe);
    row->addWidget(edtDe);
    row->addWidget(chkAte);
    row->addWidget(edtAte);
    row->addSpacing(12);
    row->addWidget(lblTabela);
    row->addWidget(cmbTabela);
    row->addWidget(lblCampo);
    row->addWidget(cmbCampo);
    row->addStretch(1);

    const auto refilter = widgets::guard([this] {
        if (!filling_) Filtra();
    });
    connect(cmbUsuario, &QComboBox::currentIndexChanged, this, refilter);
    connect(chkDe, &QCheckBox::toggled, this, refilter);
    connect(chkAte, &QCheckBox::toggled, this, refilter);
    // A date whose box is not ticked takes no part in the filter, so changing it needs no new
    // query.
    connect(edtDe, &QDateEdit::dateChanged, this, widgets::guard([this] {
                if (chkDe->isChecked()) Filtra();
            }));
    connect(edtAte, &QDateEdit::dateChanged, this, widgets::guard([this] {
                if (chkAte->isChecked()) Filtra();
            }));
    // The columns are replaced first, so that the query doesn't combine the new table with a
    // column of the former one. fillColumns mutes the column box's signal, which leaves one query
    // for each change of table.
    connect(cmbTabela, &QComboBox::currentIndexChanged, this, widgets::guard([this] {
                fillColumns();
                Filtra();
            }));
    connect(cmbCampo, &QComboBox::currentIndexChanged, this, refilter);
    return row;
}

// The columns of the chosen table; none to choose from while every table is listed.
void TF_HistoricoAlteracoes::fillColumns()
{
    // Clearing and refilling the box changes its current item, and without the flag each such
    // change would run the query.
    filling_ = true;
    cmbCampo->clear();
    cmbCampo->addItem(QStringLiteral("(Todos)"), QString());
    const FigureTable *t = findCostingTable(cmbTabela->currentData().toString().toStdString());
    if (t)
        for (const Figure &f : t->figures)
            cmbCampo->addItem(QString::fromStdString(f.caption), QString::fromStdString(f.column));
    cmbCampo->setEnabled(t != nullptr);
    filling_ = false;
}

HistoryFilter TF_HistoricoAlteracoes::filter() const
{
    HistoryFilter f;
    f.user = cmbUsuario->currentData().toString().toStdString();
    const auto day = [](const QDate &d) { return data::DateTime::fromDate(d.year(), d.month(), d.day()); };
    if (chkDe->isChecked()) f.from = day(edtDe->date());
    // The day itself is passed on; prepareHistory adds one and compares with "less than". Choosing
    // 31/03 asks for changes before 01/04 and so includes the whole of the last day.
    if (chkAte->isChecked()) f.to = day(edtAte->date());
    f.table = cmbTabela->currentData().toString().toStdString();
    f.column = cmbCampo->currentData().toString().toStdString();
    return f;
}

void TF_HistoricoAlteracoes::Filtra()
{
    widgets::WaitCursor wait;
    // prepareHistory closes the query and binds the new filter, and the model is reloaded right
    // after the opening because its row ranges count from the new result.
    prepareHistory(*Q_Historico, subject_, filter());
    Q_Historico->open();
    model_->reload(Q_Historico);
    const auto &ops = model_->operations();
    // The model's reset folds the whole tree, so the smaller operations are opened again after
    // each query: one with 50 changes is unfolded, one with 51 stays folded.
    for (std::size_t i = 0; i < ops.size(); ++i)
        if (ops[i].rowCount <= kUnfoldedChanges) trvHistorico->expand(model_->index(static_cast<int>(i), 0));
    lblTotal->setText(QStringLiteral("%1 alteração(ões) em %2 operação(ões)")
                          .arg(Q_Historico->recordCount())
                          .arg(static_cast<int>(ops.size())));
}

// Exports the query's rows as they are filtered now, with all the columns of kList and without the
// tree's grouping.
widgets::TableProducer TF_HistoricoAlteracoes::exportTable() const
{
    std::vector<std::pair<QString, std::string>> columns;
    for (const ListColumn &c : kList) columns.emplace_back(QString::fromUtf8(c.title), c.field);
    return widgets::datasetTable(*Q_Historico, std::move(columns));
}

void TF_HistoricoAlteracoes::btnExportarClick()
{
    widgets::exportWithDialog(this, QStringLiteral("Histórico"), exportTable());
}

std::unique_ptr<framework::TF_Listagem5> TF_HistoricoAlteracoes::listing() const
{
    auto report = std::make_unique<framework::TF_Listagem5>();
    report->QRLabel1->caption = QStringLiteral("Histórico de Alterações");
    report->setDataSource(dsHistorico);
    // Columns with width 0 are left out of the printed list.
    for (const ListColumn &c : kList)
        if (c.printWidth > 0)
            report->addColumn(QString::fromUtf8(c.title), QString::fromLatin1(c.field), c.printWidth, Qt::AlignLeft);
    return report;
}

void TF_HistoricoAlteracoes::btnImprimirClick()
{
    // The temporary report lives until the end of this statement, and so until Preview returns.
    listing()->Preview();
}

// ---------------------------------------------------------------- entries

void TF_HistoricoAlteracoes::showPeriod(QWidget *parent, data::Query &period)
{
    // The key is checked and read before anything else, so an unsaved period ends here with its
    // message.
    HistorySubject s{HistorySubject::Kind::Period, currentKey(period, "ID_BASE_CUSTO"), {}, {}};
    QString title = fieldText(period, "DESCRICAO_UNIDADE");
    const QString month = fieldText(period, "PERIODO");
    // The separator goes in only between two parts that exist. With neither unit nor month the
    // title falls back to "Período" and the key.
    if (!month.isEmpty()) title += (title.isEmpty() ? QString() : QStringLiteral(" - ")) + month;
    TF_HistoricoAlteracoes w(s, title.isEmpty() ? QStringLiteral("Período ") + fieldText(period, "ID_BASE_CUSTO") : title,
                             parent);
    // The window is a local object, destroyed with its query once exec returns.
    w.exec();
}

void TF_HistoricoAlteracoes::showGroup(QWidget *parent, data::Query &group)
{
    HistorySubject s{HistorySubject::Kind::Group, currentKey(group, "ID_GRUPO_RATEIO"), {}, {}};
    const QString name = fieldText(group, "DESCRICAO");
    // The title joins the group's number and its description, and leaves out the dash when there
    // is no description.
    TF_HistoricoAlteracoes w(s, QStringLiteral("Grupo ") + fieldText(group, "ID_GRUPO_RATEIO") +
                                    (name.isEmpty() ? QString() : QStringLiteral(" - ") + name),
                             parent);
    w.exec();
}

void TF_HistoricoAlteracoes::showRow(QWidget *parent, data::Query &rows, const std::string &table)
{
    const FigureTable *t = findCostingTable(table);
    // The table's entry supplies the key column and the caption, so a table without one is refused
    // as an error of the caller.
    if (!t) throw data::Error("no history is kept of " + table);
    HistorySubject s{HistorySubject::Kind::Row, currentKey(rows, t->key), table, {}};
    // A row of a period's table is searched by period as well as by key, so the dataset must also
    // carry ID_BASE_CUSTO. For other tables the period stays unset, and the query then looks for
    // changes recorded without one.
    if (t->inPeriod()) s.period = currentKey(rows, "ID_BASE_CUSTO");
    TF_HistoricoAlteracoes w(s, QString::fromStdString(t->caption) + QStringLiteral(" - ") + fieldText(rows, t->key.c_str()),
                             parent);
    w.exec();
}

}  // namespace korva::costing
