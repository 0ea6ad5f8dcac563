#include "framework/lookup_dialog.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "data/error.h"
#include "framework/base_windows.h"
#include "framework/filter_statement.h"
#include "framework/key_routing.h"
#include "framework/tool_icons.h"
#include "session/routines.h"
#include "widgets/guard.h"
#include "widgets/locale_format.h"
#include "widgets/wait.h"

namespace korva::framework {

QPointer<TF_PesquisaGlobal5> F_PesquisaGlobal5;

namespace {

using data::FieldType;

bool isWordComparison(const std::string &op)
{
    return op == "Iniciado" || op == "Finalizado" || op == "Contendo";
}

bool isRelational(const std::string &op)
{
    return op == "=" || op == "<" || op == "<=" || op == ">" || op == ">=" || op == "<>";
}

bool isNumeric(FieldType t)
{
    return t == FieldType::Float || t == FieldType::Integer;
}

// Blanks and control characters go at both ends, as the ERP always trimmed;
// a NUL inside would cut the statement short in both database client
// libraries, and no stored text can hold one, so it goes too.
std::string cleanValue(const std::string &v)
{
    std::size_t b = 0, e = v.size();
    while (b < e && static_cast<unsigned char>(v[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(v[e - 1]) <= 0x20) --e;
    std::string r;
    r.reserve(e - b);
    for (std::size_t i = b; i < e; ++i)
        if (v[i] != '\0') r += v[i];
    return r;
}

// The value inside a LIKE pattern, searched literally on every backend.
constexpr char kLikeEscape = '\\';
const char *const kEscapeClause = " ESCAPE '\\' ";

std::string escapeLike(const std::string &v)
{
    std::string r;
    r.reserve(v.size() + 8);
    for (char c : v) {
        if (c == '%' || c == '_' || c == kLikeEscape) r += kLikeEscape;
        r += c;
    }
    return r;
}

bool hasAsciiLetter(const std::string &v)
{
    for (char c : v)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return false;
}

int characterCount(const std::string &utf8)
{
    int n = 0;
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// SQLite's LIKE ignores the case of a to z, where the ERP's database does not:
// an exact search adds a comparison that never does.
std::string exactCaseCheck(const std::string &expression, const std::string &op, const std::string &v)
{
    const std::string literal = data::Dialect::quoteText(v);
    if (op == "Contendo") return "AND REPLACE(" + expression + ", " + literal + ", '') <> " + expression + " ";
    const std::string n = std::to_string(characterCount(v));
    if (op == "Iniciado") return "AND SUBSTR(" + expression + ", 1, " + n + ") = " + literal + " ";
    return "AND SUBSTR(" + expression + ", LENGTH(" + expression + ") - " + std::to_string(characterCount(v) - 1) +
           ") = " + literal + " ";
}

// A whole date typed as dd/mm/yyyy, written back in that form; none for anything else.
std::optional<std::string> typedDate(const std::string &v)
{
    if (v.empty()) return std::nullopt;
    try {
        const data::DateTime d = widgets::parseDate(QString::fromStdString(v));
        if (d.hasTime()) return std::nullopt;
        return widgets::formatDateTime(d).toStdString();
    } catch (const widgets::InputError &) {
        return std::nullopt;
    }
}

int lastLine(const data::SqlLines &lines, const char *marker)
{
    for (int i = lines.count() - 1; i >= 0; --i)
        if (lines.line(i) == marker) return i;
    throw data::Error(std::string("the lookup statement lost its line ") + marker);
}

}  // namespace

std::string Predicado(const std::string &operador, const std::string &valor)
{
    const std::string v = cleanValue(valor);
    if (operador == "Contendo") return "LIKE " + data::Dialect::quoteText("%" + escapeLike(v) + "%") + kEscapeClause;
    if (operador == "Iniciado") return "LIKE " + data::Dialect::quoteText(escapeLike(v) + "%") + kEscapeClause;
    if (operador == "Finalizado") return "LIKE " + data::Dialect::quoteText("%" + escapeLike(v)) + kEscapeClause;
    if (isRelational(operador)) return operador + " " + data::Dialect::quoteText(v) + " ";
    throw std::invalid_argument("unknown comparison \"" + operador + "\"");
}

std::string searchText(const std::string &typed, LetterCase letterCase)
{
    if (letterCase == LetterCase::Identico) return typed;
    // Every letter changes, as the column's UPPER or LOWER changes it ("ção"
    // finds "AÇÃO"), one letter for one letter as the databases do it.
    std::u32string letters = QString::fromStdString(typed).toStdU32String();
    for (char32_t &c : letters)
        c = letterCase == LetterCase::Maiusculas ? QChar::toUpper(c) : QChar::toLower(c);
    return QString::fromStdU32String(letters).toStdString();
}

std::string searchCondition(const data::Dialect &dialect, const std::string &fieldName, data::FieldType type,
                            LetterCase letterCase, const std::string &operador, const std::string &typed)
{
    if (!isWordComparison(operador) && !isRelational(operador))
        throw std::invalid_argument("unknown comparison \"" + operador + "\"");
    const std::string column = dialect.quoteIdentifier(fieldName);
    const std::string compared = searchText(typed, letterCase);

    // Numbers and dates are searched as the user sees them in the list
    // (decimal comma, dd/mm/yyyy), not in the backend's own text form; letter
    // case means nothing to them. A value typed for an exact comparison is
    // compared as a value, so that 9 comes before 10.
    if (isNumeric(type) || type == FieldType::DateTime) {
        const std::string v = cleanValue(typed);
        if (isRelational(operador)) {
            if (isNumeric(type)) {
                if (const auto n = widgets::parseLocaleNumber(v, widgets::displaySymbols()))
                    return "WHERE " + column + " " + operador + " " + data::formatNumber(*n) + " ";
            } else if (const auto day = typedDate(v)) {
                return "WHERE " + column + " " + operador + " " + dialect.dateFromText(data::Dialect::quoteText(*day)) +
                       " ";
            }
        }
        const std::string shown = isNumeric(type)
                                      ? dialect.numberAsText(column, data::Dialect::quoteText(widgets::displaySymbols().decimal))
                                      : dialect.dateAsText(column);
        return "WHERE " + shown + " " + Predicado(operador, v);
    }

    std::string expression = column;
    if (letterCase == LetterCase::Maiusculas) expression = "UPPER(" + column + ")";
    if (letterCase == LetterCase::Minusculas) expression = "LOWER(" + column + ")";

    std::string line = "WHERE " + expression + " " + Predicado(operador, compared);
    const std::string v = cleanValue(compared);
    if (letterCase == LetterCase::Identico && isWordComparison(operador) && hasAsciiLetter(v))
        line += exactCaseCheck(expression, operador, v);
    return line;
}

// ---------------------------------------------------------------- shared pieces

LookupToolBar makeLookupToolBar(QWidget *parent, bool withLocaliza)
{
    LookupToolBar t{};
    t.panel = new QFrame(parent);
    t.panel->setObjectName(QStringLiteral("Panel_ToolBar"));
    t.panel->setAutoFillBackground(true);
    QPalette white = t.panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    t.panel->setPalette(white);
    auto *toolLayout = new QHBoxLayout(t.panel);
    toolLayout->setContentsMargins(1, 3, 0, 2);
    t.bar = whiteToolBar(QStringLiteral("ToolBar1"), t.panel);
    toolLayout->addWidget(t.bar);
    t.ok = addToolButton(t.bar, QStringLiteral("B_OK"), QStringLiteral("&OK"), QString(), toolIcon(ToolIcon::Ok));
    t.cancel = addToolButton(t.bar, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"), QString(),
                             toolIcon(ToolIcon::Cancel));
    t.bar->addSeparator();
    if (withLocaliza) {
        t.localiza = addToolButton(t.bar, QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"),
                                   QStringLiteral("Localiza um registro"), toolIcon(ToolIcon::Search));
        t.localiza->setEnabled(false);
    }
    t.tabela = addToolButton(t.bar, QStringLiteral("B_Tabela"), QStringLiteral("&Tabela"), QString(), QIcon());
    // Kept hidden and without an action, as the dialogs have always had it.
    setToolButtonVisible(t.bar, t.tabela, false);
    return t;
}

void setToolButtonVisible(QToolBar *bar, QToolButton *button, bool visible)
{
    for (QAction *a : bar->actions())
        if (bar->widgetForAction(a) == button) a->setVisible(visible);
}

SearchBar makeSearchBar(QWidget *parent, std::initializer_list<const char *> comparisons)
{
    SearchBar b{};
    b.panel = new QFrame(parent);
    b.panel->setObjectName(QStringLiteral("Panel1"));
    b.panel->setFrameShape(QFrame::StyledPanel);
    b.layout = new QHBoxLayout(b.panel);
    b.layout->setContentsMargins(6, 4, 6, 4);
    b.fields = new QComboBox(b.panel);
    b.fields->setObjectName(QStringLiteral("ComboBox1"));
    b.fields->setMinimumWidth(110);
    b.comparisons = new QComboBox(b.panel);
    b.comparisons->setObjectName(QStringLiteral("ComboBox2"));
    for (const char *c : comparisons) b.comparisons->addItem(QString::fromUtf8(c));
    b.text = new QLineEdit(b.panel);
    b.text->setObjectName(QStringLiteral("Word_Search"));
    // SQLite refuses LIKE patterns over 50,000 bytes; 10,000 characters stay
    // below that whatever they are, and no column of the ERP is that long.
    b.text->setMaxLength(10000);
    auto *cases = new QVBoxLayout;
    cases->setSpacing(0);
    b.upper = new QRadioButton(QStringLiteral("&Maiúsculas"), b.panel);
    b.upper->setObjectName(QStringLiteral("RadioMaiuscula"));
    b.upper->setChecked(true);
    b.lower = new QRadioButton(QStringLiteral("Mi&núsculas"), b.panel);
    b.lower->setObjectName(QStringLiteral("RadioMinuscula"));
    b.exact = new QRadioButton(QStringLiteral("&Idêntico"), b.panel);
    b.exact->setObjectName(QStringLiteral("RadioIdentico"));
    cases->addWidget(b.upper);
    cases->addWidget(b.lower);
    cases->addWidget(b.exact);
    b.layout->addWidget(b.fields);
    b.layout->addWidget(b.comparisons);
    b.layout->addWidget(b.text, 1);
    b.layout->addLayout(cases);
    return b;
}

LetterCase SearchBar::letterCase() const
{
    if (lower->isChecked()) return LetterCase::Minusculas;
    if (exact->isChecked()) return LetterCase::Identico;
    return LetterCase::Maiusculas;
}

std::string SearchBar::condition(const data::Dialect &dialect, const std::vector<data::ColumnInfo> &columns) const
{
    const std::string fieldName = fields->currentText().toStdString();
    data::FieldType type = data::FieldType::Unknown;
    for (const data::ColumnInfo &c : columns)
        if (c.name == fieldName) type = c.type;
    return searchCondition(dialect, fieldName, type, letterCase(), comparisons->currentText().toStdString(),
                           text->text().toStdString());
}

LookupMenus makeLookupMenus(QWidget *parent, const QString &searchCaption, const QString &textCaption)
{
    LookupMenus m{};
    m.main = new QMenu(parent);
    m.main->setObjectName(QStringLiteral("PopupMenu1"));
    m.search = m.main->addAction(searchCaption);
    m.search->setObjectName(QStringLiteral("Pesquisar1"));
    m.search->setShortcut(QKeySequence(Qt::Key_F3));
    m.separator = m.main->addSeparator();
    m.separator->setObjectName(QStringLiteral("N1"));
    m.ok = m.main->addAction(QStringLiteral("OK"));
    m.ok->setObjectName(QStringLiteral("OK1"));
    m.ok->setShortcut(QKeySequence(Qt::Key_Return));
    m.cancel = m.main->addAction(QStringLiteral("Cancela"));
    m.cancel->setObjectName(QStringLiteral("Cancela1"));
    m.cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    m.text = new QMenu(parent);
    m.text->setObjectName(QStringLiteral("PopupMenu2"));
    m.textSearch = m.text->addAction(textCaption);
    m.textSearch->setObjectName(QStringLiteral("Localizar1"));
    m.textSearch->setShortcut(QKeySequence(Qt::Key_Return));
    return m;
}

void setSearchCondition(data::SqlLines &lines, const std::string &condition)
{
    const int where = lastLine(lines, kWhereMarker);
    const int order = lastLine(lines, kOrderByMarker);
    for (int i = where; i < order; ++i) lines.remove(where);
    lines.insert(where, kWhereMarker);
    lines.insert(where + 1, condition);
}

void setOrdering(data::SqlLines &lines, const std::string &ordering)
{
    const int order = lastLine(lines, kOrderByMarker);
    while (lines.count() > order) lines.remove(order);
    lines.add(kOrderByMarker);
    lines.add(ordering);
}

void setLookupStatement(data::SqlLines &lines, const std::string &statement)
{
    lines.add("SELECT * FROM (");
    lines.add(statement);
    // PostgreSQL wants a name for a statement used as a table.
    lines.add(") PESQUISA");
    lines.add(kWhereMarker);
    lines.add(kOrderByMarker);
}

std::vector<data::ColumnInfo> columnsOf(data::Query &query)
{
    std::vector<data::ColumnInfo> columns;
    for (int i = 0; i < query.fieldCount(); ++i) columns.push_back({query.field(i).name(), query.field(i).type()});
    return columns;
}

void orderLookupBy(data::Query *query, widgets::GridColumn *column)
{
    if (!query || !column) return;
    widgets::WaitCursor wait;
    setOrdering(query->sql(),
                "ORDER BY " + query->connection().dialect().quoteIdentifier(column->fieldName().toStdString()));
    query->open();
}

// ---------------------------------------------------------------- the window every lookup dialog is

LookupDialog::LookupDialog(QWidget *owner, const char *objectName, bool withLocaliza)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      withLocaliza_(withLocaliza)
{
    setObjectName(QString::fromLatin1(objectName));
    setWindowTitle(QStringLiteral("Pesquisa "));
    setGeometry(209, 128, 540, 438);

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    const LookupToolBar tools = makeLookupToolBar(this, withLocaliza);
    ToolBar1 = tools.bar;
    B_OK = tools.ok;
    B_Cancela = tools.cancel;
    localiza_ = tools.localiza;
    B_Tabela = tools.tabela;
    layout_->addWidget(tools.panel);

    DataSource1 = new widgets::DataSource(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
}

LookupDialog::~LookupDialog()
{
    DataSource1->setDataSet(nullptr);
}

DataGrid *LookupDialog::addDataGrid(std::function<void()> doubleClick,
                                    std::function<void(widgets::GridColumn *)> titleClick)
{
    auto *grid = new DataGrid(this);
    grid->setObjectName(QStringLiteral("DBGrid1"));
    grid->setDataSource(DataSource1);
    layout_->addWidget(grid, 1);
    connect(grid, &widgets::GridView::rowDoubleClicked, this, widgets::guard(std::move(doubleClick)));
    connect(grid, &widgets::GridView::headerClicked, this, widgets::guard(std::move(titleClick)));
    return grid;
}

void LookupDialog::finishWindow(QWidget *list)
{
    list_ = list;
    const LookupMenus menus =
        withLocaliza_ ? makeLookupMenus(this, QStringLiteral("&Localizar"), QStringLiteral("Localizar"))
                      : makeLookupMenus(this, QStringLiteral("&Pesquisar"), QStringLiteral("&Localizar"));
    PopupMenu1 = menus.main;
    Pesquisar1 = menus.search;
    N1 = menus.separator;
    OK1 = menus.ok;
    Cancela1 = menus.cancel;
    PopupMenu2 = menus.text;
    Localizar1 = menus.textSearch;
    setPopupMenu(this, PopupMenu1);
    setPopupMenu(list, PopupMenu1);
    setPopupMenu(Word_Search, PopupMenu2);

    using widgets::guard;
    connect(B_OK, &QToolButton::clicked, this, guard([this] { B_OKClick(); }));
    connect(B_Cancela, &QToolButton::clicked, this, guard([this] { B_CancelaClick(); }));
    connect(OK1, &QAction::triggered, this, guard([this] { OK1Click(); }));
    connect(Cancela1, &QAction::triggered, this, guard([this] { Cancela1Click(); }));
    connect(Pesquisar1, &QAction::triggered, this, guard([this] { Pesquisar1Click(); }));
    connect(Localizar1, &QAction::triggered, this, guard([this] { Localizar1Click(); }));
}

data::Value LookupDialog::chosenValue(bool accepted, int resultField) const
{
    if (!accepted || !query_ || !query_->isOpen() || query_->isEmpty()) return data::Value();
    if (resultField < 1 || resultField > query_->fieldCount()) return data::Value();
    return query_->field(resultField - 1).value();
}

void LookupDialog::B_OKClick()
{
    done(QDialog::Accepted);
}

void LookupDialog::B_CancelaClick()
{
    done(QDialog::Rejected);
}

void LookupDialog::OK1Click()
{
    B_OKClick();
}

void LookupDialog::Cancela1Click()
{
    B_CancelaClick();
}

void LookupDialog::Pesquisar1Click()
{
    runSearch();
}

void LookupDialog::Localizar1Click()
{
    runSearch();
    if (list_) list_->setFocus(Qt::OtherFocusReason);
}

void LookupDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    widgets::guarded([this] { FormShow(); });
}

SearchLookupDialog::SearchLookupDialog(QWidget *owner, const char *objectName, bool withLocaliza,
                                       std::initializer_list<const char *> comparisons)
    : LookupDialog(owner, objectName, withLocaliza)
{
    searchBar_ = makeSearchBar(this, comparisons);
    Panel1 = searchBar_.panel;
    ComboBox1 = searchBar_.fields;
    ComboBox2 = searchBar_.comparisons;
    Word_Search = searchBar_.text;
    RadioMaiuscula = searchBar_.upper;
    RadioMinuscula = searchBar_.lower;
    RadioIdentico = searchBar_.exact;
    layout_->addWidget(Panel1);
}

void SearchLookupDialog::setSearchTabOrder(QWidget *next)
{
    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, Word_Search);
    setTabOrder(Word_Search, RadioMaiuscula);
    setTabOrder(RadioMaiuscula, next);
}

void SearchLookupDialog::preselect(int field, int comparison)
{
    ComboBox1->setCurrentIndex(field >= 1 && field <= ComboBox1->count() ? field - 1 : 0);
    ComboBox2->setCurrentIndex(comparison >= 1 && comparison <= ComboBox2->count() ? comparison - 1 : 0);
}

// ---------------------------------------------------------------- the dialog

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget *owner)
    : SearchLookupDialog(owner, "F_PesquisaGlobal5", true,
                         {"Iniciado", "Finalizado", "Contendo", "=", "<", "<=", ">", ">=", "<>"})
{
    B_Localiza = localiza_;
    DBGrid1 = addDataGrid([this] { DBGrid1DblClick(); }, [this](widgets::GridColumn *c) { DBGrid1TitleClick(c); });
    finishWindow(DBGrid1);

    using widgets::guard;
    connect(B_Localiza, &QToolButton::clicked, this, guard([this] { B_LocalizaClick(); }));
    connect(DBGrid1, &widgets::GridView::columnsRebuilt, this, guard([this] { QueryAfterOpen(); }));
    connect(Word_Search, &QLineEdit::textChanged, this, guard([this] { Word_SearchChange(); }));

    setSearchTabOrder(DBGrid1);
}

data::Value TF_PesquisaGlobal5::Open(const std::string &SQL, int ResultField, int DefaultField, int DefaultOperator,
                                     pgStyle Style, const std::string &OrderField)
{
    // One call at a time: a second one would free the rows the first one lists.
    if (query_) throw data::Error("the lookup dialog is already open");
    // The rows live only as long as the call: nothing of one call reaches the next.
    struct CallScope {
        TF_PesquisaGlobal5 *w;
        ~CallScope()
        {
            w->DataSource1->setDataSet(nullptr);
            w->query_.reset();
            w->fields_.clear();
        }
    } scope{this};

    data::Connection &db = module::dataBase();
    query_ = std::make_unique<data::Query>(db);
    query_->objectName = "Query";
    query_->afterOpen = [this](data::Query &) { QueryAfterOpen(); };

    data::SqlLines &lines = query_->sql();
    setLookupStatement(lines, SQL);
    const std::string order = QString::fromStdString(OrderField).trimmed().toStdString();
    if (!order.empty()) lines.add("ORDER BY " + db.dialect().quoteIdentifier(order));

    DataSource1->setDataSet(query_.get());
    {
        widgets::WaitCursor wait;
        query_->open();
    }
    fields_ = columnsOf(*query_);

    if (Style == pgWordSearch) {
        B_Localiza->setVisible(true);
        Panel1->setVisible(true);
        Pesquisar1->setEnabled(true);
        ComboBox1->clear();
        int rowid = -1;
        for (int i = 0; i < static_cast<int>(fields_.size()); ++i) {
            const std::string &name = fields_[static_cast<std::size_t>(i)].name;
            ComboBox1->addItem(QString::fromStdString(name));
            if (data::upperAscii(name) == "ROWID") rowid = i;
        }
        preselect(DefaultField, DefaultOperator);
        // Removing the entry keeps the chosen column selected, however the
        // ROWID column stood before it.
        if (rowid >= 0) ComboBox1->removeItem(rowid);
        Tag = 1;
    } else {
        B_Localiza->setVisible(false);
        Panel1->setVisible(false);
        Pesquisar1->setEnabled(false);
        Tag = 0;
    }
    setToolButtonVisible(ToolBar1, B_Localiza, Style == pgWordSearch);

    return chosenValue(exec() == QDialog::Accepted, ResultField);
}

void TF_PesquisaGlobal5::runSearch()
{
    B_LocalizaClick();
}

void TF_PesquisaGlobal5::DBGrid1DblClick()
{
    B_OKClick();
}

void TF_PesquisaGlobal5::Word_SearchChange()
{
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

void TF_PesquisaGlobal5::FormShow()
{
    if (Tag == 1) {
        Word_Search->setFocus(Qt::OtherFocusReason);
        Word_Search->selectAll();
    } else {
        DBGrid1->setFocus(Qt::OtherFocusReason);
    }
}

void TF_PesquisaGlobal5::QueryAfterOpen()
{
    // A ROWID column lets a caller's statement carry the row's address without showing it.
    for (widgets::GridColumn *c : DBGrid1->columns())
        if (c->fieldName().toUpper() == QLatin1String("ROWID")) c->setVisible(false);
    // As wide as the first rows need, within reason: measuring every row of a
    // long list would cost more than listing it.
    const data::Query *q = query_.get();
    const int rows = q && q->isOpen() ? std::min(q->recordCount(), 200) : 0;
    const QFontMetrics fm(DBGrid1->font());
    for (widgets::GridColumn *c : DBGrid1->columns()) {
        if (!c->isVisible()) continue;
        int width = DBGrid1->header()->sectionSize(c->index());
        for (int r = 0; r < rows; ++r) width = std::max(width, fm.horizontalAdvance(c->displayText(r)) + 12);
        c->setWidth(std::min(width, 360));
    }
}

void TF_PesquisaGlobal5::B_LocalizaClick()
{
    if (!query_ || Tag != 1) return;
    widgets::WaitCursor wait;
    setSearchCondition(query_->sql(), searchBar_.condition(query_->connection().dialect(), fields_));
    query_->open();

    if (query_->recordCount() > 0) query_->first();
    // A search that finds a single row has found what the user wanted.
    if (query_->recordCount() == 1) B_OKClick();
}

void TF_PesquisaGlobal5::DBGrid1TitleClick(widgets::GridColumn *column)
{
    orderLookupBy(query_.get(), column);
}

}  // namespace korva::framework
