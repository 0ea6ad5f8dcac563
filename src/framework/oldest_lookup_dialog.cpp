/*
 * Runs a modal pick list over a statement the caller prepares, and rewrites that statement when a
 * column title is clicked. The caller fills in the SQL through Query; Open then runs it, shows the
 * window and copies the accepted row into Results before the query is destroyed. Searching changes
 * only the WordSearch parameter and sorting changes only the SQL text, with the parameters put
 * back, so either keeps the effect of the other.
 */
#include "framework/oldest_lookup_dialog.h"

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

QPointer<TF_PesquisaGlobal> F_PesquisaGlobal;

namespace {

// Blanks and control characters go at both ends, as the ERP always trimmed.
std::string trimmed(const std::string &v)
{
    // Text made of blanks only brings b up to e and gives an empty string. The unsigned casts keep
    // UTF-8 bytes from 0x80 up from counting as blanks where char is signed.
    std::size_t b = 0, e = v.size();
    while (b < e && static_cast<unsigned char>(v[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(v[e - 1]) <= 0x20) --e;
    return v.substr(b, e - b);
}

// Bytes from 0x80 up count as letters, so a keyword touching an accented UTF-8 character is not
// taken for a whole word. The cast is needed because isalnum is undefined for negative values.
bool isWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Only the statement's side is turned to upper case, so `word` must be given in capitals. NOWHERE
// fails on the letter before WHERE, WHERES on the letter after it.
bool wordAt(const std::string &s, std::size_t i, const char *word)
{
    const std::size_t n = std::char_traits<char>::length(word);
    if (i + n > s.size() || (i > 0 && isWordChar(s[i - 1]))) return false;
    for (std::size_t k = 0; k < n; ++k)
        if (std::toupper(static_cast<unsigned char>(s[i + k])) != word[k]) return false;
    return i + n == s.size() || !isWordChar(s[i + n]);
}

// Where the statement's own WHERE and ORDER BY start: whole words outside
// literals, quoted names, comments and parentheses, so that a subquery, a
// window's ORDER BY or a column called NOWHERE is left alone.
struct Clauses {
    std::size_t where = std::string::npos;
    std::size_t whereEnd = 0;
    std::size_t orderBy = std::string::npos;
    std::size_t orderByEnd = 0;
};

Clauses findClauses(const std::string &s)
{
    Clauses c;
    int depth = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char ch = s[i];
        if (ch == '\'' || ch == '"') {
            // A doubled quote is an escaped one: in 'it''s' the middle pair is skipped and the
            // literal goes on. An unclosed literal runs to the end of the text.
            for (++i; i < s.size(); ++i) {
                if (s[i] != ch) continue;
                if (i + 1 < s.size() && s[i + 1] == ch) {
                    ++i;
                    continue;
                }
                break;
            }
        } else if (ch == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (ch == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const std::size_t end = s.find("*/", i + 2);
            // Stops on the closing slash, which the loop's increment then passes. Skipping
            // comments also hides the word ORDER in the direction markers that orderedStatement
            // writes.
            i = end == std::string::npos ? s.size() : end + 1;
        } else if (ch == '(') {
            ++depth;
        } else if (ch == ')') {
            --depth;
        } else if (depth == 0 && c.where == std::string::npos && wordAt(s, i, "WHERE")) {
            c.where = i;
            c.whereEnd = i + 5;
            i += 4;
        } else if (depth == 0 && c.orderBy == std::string::npos && wordAt(s, i, "ORDER")) {
            std::size_t j = i + 5;
            while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
            if (j > i + 5 && wordAt(s, j, "BY")) {
                c.orderBy = i;
                c.orderByEnd = j + 2;
                i = j + 1;
            }
        }
    }
    return c;
}

}  // namespace

// ---------------------------------------------------------------- the oldest form's ordering

std::string orderedStatement(const std::string &statement, const std::string &quotedColumn)
{
    std::size_t end = statement.size();
    if (end > 0 && statement[end - 1] == '\n') --end;
    if (end > 0 && statement[end - 1] == '\r') --end;
    const std::string text = statement.substr(0, end);
    const Clauses c = findClauses(text);

    // npos is the largest size_t, so a missing clause never wins this minimum. With neither clause
    // present the whole text is the head.
    const std::size_t first = std::min({c.where, c.orderBy, text.size()});
    std::string condition, ordering;
    if (c.where != std::string::npos)
        condition = text.substr(c.whereEnd, (c.orderBy > c.where ? std::min(c.orderBy, text.size()) : text.size()) -
                                                c.whereEnd);
    if (c.orderBy != std::string::npos)
        ordering = text.substr(c.orderByEnd, (c.where > c.orderBy ? std::min(c.where, text.size()) : text.size()) -
                                                 c.orderByEnd);

    // A GROUP BY after the WHERE travels along inside the condition. What follows the old ORDER
    // BY, up to a later WHERE or the end, is left out.
    std::string result = text.substr(0, first);
    condition = trimmed(condition);
    if (!condition.empty()) result += " where " + condition;

    // Ascending first; the same column again sorts the other way. A statement
    // that came ordered by the column already counts as ascending.
    const bool ascending = statement.find(" order by " + quotedColumn + " ASC /* ORDER ASC */") != std::string::npos ||
                           trimmed(ordering) == quotedColumn;
    result += " order by " + quotedColumn + (ascending ? " DESC /* ORDER DESC */" : " ASC /* ORDER ASC */");
    return result;
}

// ---------------------------------------------------------------- TF_PesquisaGlobal

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget *owner) : LookupDialog(owner, "F_PesquisaGlobal", false)
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    auto *bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(6, 4, 6, 4);
    B_Pesquisa = makeSearchButton(Panel1);
    Label1 = new QLabel(QStringLiteral("Modo de Pesquisa:"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Word_Search = new QLineEdit(QStringLiteral("%"), Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    // SQLite refuses LIKE patterns over 50,000 bytes.
    Word_Search->setMaxLength(10000);
    RadioButton1 = new QRadioButton(QStringLiteral("Conteúdo"), Panel1);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setToolTip(QStringLiteral("Considera o conteúdo do campo para executar a pesquisa"));
    // The three buttons share Panel1 as parent, so Qt keeps only one of them checked;
    // setSearchParameter relies on that.
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("Iniciado por"), Panel1);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setToolTip(QStringLiteral("Considera o início do campo para executar a pesquisa"));
    RadioButton3 = new QRadioButton(QStringLiteral("Finalizado por"), Panel1);
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    RadioButton3->setToolTip(QStringLiteral("Considera o final do campo para executar a pesquisa"));
    bar->addWidget(B_Pesquisa);
    bar->addWidget(Word_Search, 1);
    bar->addWidget(Label1);
    bar->addWidget(RadioButton1);
    bar->addWidget(RadioButton2);
    bar->addWidget(RadioButton3);
    layout_->addWidget(Panel1);

    DBGrid1 = addDataGrid([this] { DBGrid1DblClick(); }, [this](widgets::GridColumn *c) { DBGrid1TitleClick(c); });
    finishWindow(DBGrid1);

    using widgets::guard;
    connect(B_Pesquisa, &QToolButton::clicked, this, guard([this] { B_PesquisaClick(); }));

    setTabOrder(Word_Search, RadioButton1);
    setTabOrder(RadioButton1, DBGrid1);
}

data::Query &TF_PesquisaGlobal::Query()
{
    if (!query_) {
        query_ = std::make_unique<data::Query>(session::dataBase());
        query_->objectName = "Query";
    }
    return *query_;
}

data::Value TF_PesquisaGlobal::Open()
{
    // Tested before the scope object exists: a nested call that throws here must not destroy the
    // query of the call in progress.
    if (open_) throw data::Error("the lookup dialog is already open");
    // The statement belongs to this call only: the next caller prepares its own,
    // and no query outlives the connection it runs on.
    struct CallScope {
        TF_PesquisaGlobal *w;
        ~CallScope()
        {
            // The data source lets go of the query before it is destroyed. The destructor runs on
            // every way out, exceptions included.
            w->DataSource1->setDataSet(nullptr);
            w->query_.reset();
            w->open_ = false;
        }
    } scope{this};
    open_ = true;
    Results.clear();

    data::Query &q = Query();
    DataSource1->setDataSet(&q);
    // What showing the dialog does, done before it shows, so that a failing
    // statement reaches the caller instead of leaving an empty window.
    Pesquisar1->setEnabled(WordSearch);
    Word_Search->clear();
    Panel1->setVisible(WordSearch);
    if (WordSearch) setSearchParameter();
    q.close();
    {
        widgets::WaitCursor wait;
        q.open();
    }

    if (exec() != QDialog::Accepted || !q.isOpen() || q.isEmpty()) return data::Value();
    // Copied while the query still exists. Results then stays filled until the next Open, so
    // GetResults also works after this call returns.
    for (int i = 0; i < q.fieldCount(); ++i) Results.push_back(q.field(i).value());
    return GetResults(ResultField);
}

data::Value TF_PesquisaGlobal::GetResults(int index) const
{
    if (index < 1 || index > static_cast<int>(Results.size())) return data::Value();
    return Results[static_cast<std::size_t>(index - 1)];
}

// Needs query_ to exist already. For a text that comes out as ABC the pattern is %ABC%, or ABC%
// with RadioButton2 checked, or %ABC with RadioButton3.
void TF_PesquisaGlobal::setSearchParameter()
{
    const std::string text = searchText(trimmed(Word_Search->text().toStdString()), LetterCase::Maiusculas);
    std::string pattern = "%" + text + "%";
    if (RadioButton2->isChecked()) pattern = text + "%";
    if (RadioButton3->isChecked()) pattern = "%" + text;
    query_->param("WordSearch").setText(pattern);
}

void TF_PesquisaGlobal::DBGrid1DblClick()
{
    B_OKClick();
}

void TF_PesquisaGlobal::runSearch()
{
    B_PesquisaClick();
}

void TF_PesquisaGlobal::B_PesquisaClick()
{
    // Outside a call there may be no query_, and without WordSearch the statement need not contain
    // the parameter at all.
    if (!open_ || !WordSearch) return;
    widgets::WaitCursor wait;
    setSearchParameter();
    query_->close();
    query_->open();
}

void TF_PesquisaGlobal::DBGrid1TitleClick(widgets::GridColumn *column)
{
    OrdenaGrid(column);
}

void TF_PesquisaGlobal::OrdenaGrid(widgets::GridColumn *column)
{
    data::Query *q = DBGrid1->dataSet();
    if (!q || !column) return;
    std::optional<widgets::WaitCursor> wait(std::in_place);
    const std::string old = q->sql().text();
    std::vector<std::pair<std::string, data::Value>> saved;
    // Bound values are kept by name and set again after each change of the SQL text, so the sorted
    // list still shows the same search. A name that is no longer found is skipped.
    for (data::Param *p : q->params())
        if (p->isBound()) saved.emplace_back(p->name(), p->value());
    auto restore = [&] {
        for (const auto &[name, value] : saved)
            if (data::Param *p = q->findParam(name)) p->setValue(value);
    };
    const std::string quoted = q->connection().dialect().quoteIdentifier(column->fieldName().toStdString());
    try {
        q->sql().setText(orderedStatement(old, quoted));
        restore();
        q->close();
        q->open();
    } catch (const data::Error &) {
        wait.reset();
        widgets::showError(QStringLiteral("Erro no filtro!"));
        // Puts the list back as it was before the click. Should this reopening fail too, its own
        // error leaves the method instead of Abort.
        q->sql().setText(old);
        restore();
        q->close();
        q->open();
        throw widgets::Abort();
    }
}

void TF_PesquisaGlobal::FormShow()
{
    if (WordSearch)
        Word_Search->setFocus(Qt::OtherFocusReason);
    else
        DBGrid1->setFocus(Qt::OtherFocusReason);
}

}  // namespace korva::framework
