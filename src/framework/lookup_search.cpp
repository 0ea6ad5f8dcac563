/*
 * Builds the SQL text behind a lookup dialog and the widgets its user searches with.
 * setLookupStatement wraps a query as a subselect followed by two marker lines, and
 * setSearchCondition and setOrdering later replace what follows their marker, so they need that
 * layout in place first. SearchBar::condition hands the chosen field, comparison, letter case and
 * typed text to searchCondition, which compares by value or as text and takes the text form from
 * Predicado. Typed text becomes part of the statement instead of a bound parameter, so the order
 * of cleaning, escaping and quoting matters throughout.
 */
#include "framework/lookup_search.h"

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

namespace {

using data::FieldType;

// These comparisons become LIKE patterns in Predicado, while those of isRelational are copied into
// the SQL as they stand.
bool isWordComparison(const std::string &op)
{
    return op == "Iniciado" || op == "Finalizado" || op == "Contendo";
}

// The list is closed because the operator goes into the statement unquoted; a new one must be
// added here before Predicado or searchCondition accepts it.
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
    // The cast to unsigned matters where char is signed: bytes of accented UTF-8 letters would be
    // negative, count as below 0x20 and be trimmed, so a value ending in "ã" would lose its last
    // letter.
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
// The spaces at both ends let the clause follow the quoted pattern directly and let
// searchCondition append an AND straight after it.
const char *const kEscapeClause = " ESCAPE '\\' ";

// Puts the escape character before %, _ and the escape character itself, so "5%_a" becomes
// "5\%\_a". It must run before the caller adds its own % wildcards, or those would be searched
// literally too.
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

// Tells whether LIKE could have ignored a difference of case. A value such as "123" or "ção"
// without its "o" has no letter from a to z, so searchCondition adds no extra check for it.
bool hasAsciiLetter(const std::string &v)
{
    for (char c : v)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return false;
}

// Counts the bytes that do not continue a UTF-8 character, since SUBSTR and LENGTH count
// characters: "ção" takes five bytes but counts as 3.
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
    // The end of the text is cut out by position: for a value of 3 characters and a text of 10,
    // SUBSTR starts at 10 - 2 = 8 and takes characters 8 to 10. The value is not empty here,
    // because searchCondition asks for a letter in it first.
    return "AND SUBSTR(" + expression + ", LENGTH(" + expression + ") - " + std::to_string(characterCount(v) - 1) +
           ") = " + literal + " ";
}

// A whole date typed as dd/mm/yyyy, written back in that form; none for anything else.
std::optional<std::string> typedDate(const std::string &v)
{
    if (v.empty()) return std::nullopt;
    try {
        // Text that is no date is an ordinary case, not an error: the InputError caught below
        // turns into "none", and the search goes on as text. A date with a time also gives none,
        // as it is not a whole day.
        const data::DateTime d = widgets::parseDate(QString::fromStdString(v));
        if (d.hasTime()) return std::nullopt;
        return widgets::formatDateTime(d).toStdString();
    } catch (const widgets::InputError &) {
        return std::nullopt;
    }
}

// Searches from the end because the caller's own statement stands before the markers and could
// hold an equal line. A missing marker throws, so a broken layout stops the search before any line
// is changed.
int lastLine(const data::SqlLines &lines, const char *marker)
{
    for (int i = lines.count() - 1; i >= 0; --i)
        if (lines.line(i) == marker) return i;
    throw data::Error(std::string("the lookup statement lost its line ") + marker);
}

}  // namespace

// Cleans the value, escapes it, adds the wildcards and quotes the result last. "Iniciado" with "
// 50% " gives the pattern 50\%%, where the last % alone is a wildcard. An empty value with
// "Contendo" gives %%, which matches every text that is not NULL. An operator outside both lists
// throws std::invalid_argument.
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
    // Identical case hands the text on untouched, spaces included; trimming is left to cleanValue
    // later.
    if (letterCase == LetterCase::Identico) return typed;
    // Every letter changes, as the column's UPPER or LOWER changes it ("ção"
    // finds "AÇÃO"), one letter for one letter as the databases do it.
    std::u32string letters = QString::fromStdString(typed).toStdU32String();
    // Working on whole code points and mapping each one singly keeps the length the same: "ß"
    // stays "ß" in upper case, where QString::toUpper would make "SS" of it.
    for (char32_t &c : letters)
        c = letterCase == LetterCase::Maiusculas ? QChar::toUpper(c) : QChar::toLower(c);
    return QString::fromStdU32String(letters).toStdString();
}

std::string searchCondition(const data::Dialect &dialect, const std::string &fieldName, data::FieldType type,
                            LetterCase letterCase, const std::string &operador, const std::string &typed)
{
    // This check cannot be left to Predicado: the numeric and date branches below put the operator
    // into the SQL without calling it.
    if (!isWordComparison(operador) && !isRelational(operador))
        throw std::invalid_argument("unknown comparison \"" + operador + "\"");
    const std::string column = dialect.quoteIdentifier(fieldName);
    const std::string compared = searchText(typed, letterCase);

    // Numbers and dates are searched as the user sees them in the list
    // (decimal comma, dd/mm/yyyy), not in the backend's own text form; letter
    // case means nothing to them. A value typed for an exact comparison is
    // compared as a value, so that 9 comes before 10.
    if (isNumeric(type) || type == FieldType::DateTime) {
        // Takes the text as typed, not the version with changed letters, since case plays no part
        // for numbers and dates.
        const std::string v = cleanValue(typed);
        if (isRelational(operador)) {
            if (isNumeric(type)) {
                // A value that does not parse as a number leaves this branch and is compared with
                // the shown text below, so half-typed input still gives a valid condition instead
                // of an error.
                if (const auto n = widgets::parseLocaleNumber(v, widgets::displaySymbols()))
                    return "WHERE " + column + " " + operador + " " + data::formatNumber(*n) + " ";
            } else if (const auto day = typedDate(v)) {
                // typedDate has already rewritten the day in one fixed form, so dateFromText
                // receives the same layout however the user typed it.
                return "WHERE " + column + " " + operador + " " + dialect.dateFromText(data::Dialect::quoteText(*day)) +
                       " ";
            }
        }
        // The column is turned into the text the user sees, so that "Contendo" with "2,5" finds
        // 12,5 when the decimal symbol is a comma.
        const std::string shown = isNumeric(type)
                                      ? dialect.numberAsText(column, data::Dialect::quoteText(widgets::displaySymbols().decimal))
                                      : dialect.dateAsText(column);
        return "WHERE " + shown + " " + Predicado(operador, v);
    }

    // The column is folded the same way searchText folded the typed value; changing one side
    // without the other would make matching rows disappear.
    std::string expression = column;
    if (letterCase == LetterCase::Maiusculas) expression = "UPPER(" + column + ")";
    if (letterCase == LetterCase::Minusculas) expression = "LOWER(" + column + ")";

    std::string line = "WHERE " + expression + " " + Predicado(operador, compared);
    // Cleaned exactly as Predicado cleans it, so the added case check looks for the same text as
    // the LIKE pattern. The check is needed just for identical case: with UPPER or LOWER both
    // sides are already folded, and relational operators do not go through LIKE.
    const std::string v = cleanValue(compared);
    if (letterCase == LetterCase::Identico && isWordComparison(operador) && hasAsciiLetter(v))
        line += exactCaseCheck(expression, operador, v);
    return line;
}

// ---------------------------------------------------------------- shared pieces

LookupToolBar makeLookupToolBar(QWidget *parent, bool withLocaliza)
{
    // Value-initialised, so localiza stays null when withLocaliza is false; callers must test it
    // before use.
    LookupToolBar t{};
    t.panel = new QFrame(parent);
    t.panel->setObjectName(QStringLiteral("Panel_ToolBar"));
    // Without this the panel would not paint the white Window colour set below.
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
        // Starts disabled; the dialog has to enable it when a search is possible.
        t.localiza->setEnabled(false);
    }
    t.tabela = addToolButton(t.bar, QStringLiteral("B_Tabela"), QStringLiteral("&Tabela"), QString(), QIcon());
    // Kept hidden and without an action, as the dialogs have always had it.
    setToolButtonVisible(t.bar, t.tabela, false);
    return t;
}

// A widget in a QToolBar is shown and hidden through its QAction, as the bar's layout controls the
// button's own visibility. The loop finds the action that belongs to the button, and does nothing
// if the button is not on this bar.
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
    // condition passes the chosen entry back as the operator, so each text given here must be one
    // that isWordComparison or isRelational knows, or the search throws.
    for (const char *c : comparisons) b.comparisons->addItem(QString::fromUtf8(c));
    b.text = new QLineEdit(b.panel);
    b.text->setObjectName(QStringLiteral("Word_Search"));
    // SQLite refuses LIKE patterns over 50,000 bytes; 10,000 characters stay
    // below that whatever they are, and no column of the ERP is that long.
    b.text->setMaxLength(10000);
    auto *cases = new QVBoxLayout;
    cases->setSpacing(0);
    // The three radio buttons share one parent, which makes Qt keep them exclusive; checking one
    // here gives letterCase a definite starting value.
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
    // A field that is not among the columns keeps the type Unknown and is searched as text. If two
    // columns share the name, the type of the last one counts, as the loop does not stop at a
    // match.
    data::FieldType type = data::FieldType::Unknown;
    for (const data::ColumnInfo &c : columns)
        if (c.name == fieldName) type = c.type;
    return searchCondition(dialect, fieldName, type, letterCase(), comparisons->currentText().toStdString(),
                           text->text().toStdString());
}

// No signal is connected here: each action has its caption and shortcut but does nothing until the
// dialog connects it. The menus belong to parent.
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
    // Both markers are found before anything is removed, so a missing one throws with the
    // statement intact.
    const int where = lastLine(lines, kWhereMarker);
    const int order = lastLine(lines, kOrderByMarker);
    // Removing at the same index each time works because later lines move up. With the markers at
    // 3 and 5, two lines go, the marker and the old condition; both are then put back at 3 and 4,
    // so repeated searches replace the condition and leave the ordering alone.
    for (int i = where; i < order; ++i) lines.remove(where);
    lines.insert(where, kWhereMarker);
    lines.insert(where + 1, condition);
}

void setOrdering(data::SqlLines &lines, const std::string &ordering)
{
    // Everything from the marker to the end is dropped and written anew, so the ordering must
    // remain the last part of the statement. The search condition stands before it and survives.
    const int order = lastLine(lines, kOrderByMarker);
    while (lines.count() > order) lines.remove(order);
    lines.add(kOrderByMarker);
    lines.add(ordering);
}

// Wrapping the query lets conditions and orderings name its result columns without touching its
// own WHERE or ORDER BY. The lines are appended and nothing is cleared, so the list should be
// empty beforehand. Both markers start with nothing after them, meaning no filter and no ordering.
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

// Rewrites just the ordering and runs the query again, so an active search condition stays in
// force. A null query or column leaves everything as it was.
void orderLookupBy(data::Query *query, widgets::GridColumn *column)
{
    if (!query || !column) return;
    widgets::WaitCursor wait;
    setOrdering(query->sql(),
                "ORDER BY " + query->connection().dialect().quoteIdentifier(column->fieldName().toStdString()));
    query->open();
}

QToolButton *makeSearchButton(QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("B_Pesquisa"));
    b->setText(QStringLiteral("&Pesquisar"));
    // Clicking the button leaves the keyboard focus where it was, for example in the field being
    // filled in.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace korva::framework
