/*
 * Lets the user pick rows from a caller's SQL statement in three modal dialogs and hands the
 * choice back as values. Open() in each refuses to run twice at once, attaches a query to
 * DataSource1, opens it, runs the dialog modally and reads the result before a scope guard
 * detaches and frees the query. Searching changes the text or the parameter of that same query and
 * opens it again, so the grid follows without being rebuilt. What a caller wants
 * (parametrosPesquisa, or the query, WordSearch and ResultField) must therefore be set before
 * Open(), and rows must not be used after it. Separate helpers find the WHERE and ORDER BY of a
 * statement so that a title click can reorder it.
 */
#include "framework/lookup_dialogs_other.h"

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

// QPointers turn null by themselves when the dialog they watch is deleted, so code that may run
// during shutdown can test them before use.
QPointer<TF_PesquisaGlobal5Report> F_PesquisaGlobal5Report;
QPointer<TF_PesquisaGlobal2> F_PesquisaGlobal2;
QPointer<TF_PesquisaGlobal> F_PesquisaGlobal;

namespace {

// A flag column's value 1, whether the database gives it as a number or as text.
bool isOne(const data::Value &v)
{
    // Text is compared after trimming, so " 1 " counts as set while "1.0" as text does not; a
    // numeric 1.0 does. A type not listed here counts as not set.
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
    // Kind 0 draws a navy tick, 1 leaves the box empty, 2 fills the lower part in navy and draws
    // the tick in white, so that the tick shows only over the filled part.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 128), 1));
    p.setBrush(Qt::white);
    p.drawRect(2, 2, 11, 11);
    if (kind == 2) p.fillRect(3, 8, 10, 5, QColor(0, 0, 128));
    if (kind != 1) {
        p.setPen(QPen(kind == 2 ? Qt::white : QColor(0, 0, 128), 2));
        p.drawPolyline(QPolygonF({QPointF(4.5, 7.5), QPointF(7, 10.5), QPointF(11.5, 4.5)}));
    }
    return QIcon(pm);
}

// The search panel's own button of the older dialogs.
QToolButton *searchButton(QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("B_Pesquisa"));
    b->setText(QStringLiteral("&Pesquisar"));
    // Without focus of its own, a click on the button leaves the keyboard in the word field, and
    // the user can correct the word and search again.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// The kind is passed on to selectionIcon; like the search button, these buttons never take the
// focus away from the grid or the word field.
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

// Blanks and control characters go at both ends, as the ERP always trimmed.
std::string trimmed(const std::string &v)
{
    // The bytes are compared as unsigned because char may be signed: the bytes of an accented
    // letter in UTF-8 would otherwise be negative and be cut off as control characters. A text of
    // blanks only gives an empty string, as the first loop then stops at the end and the second
    // has nothing left to do.
    std::size_t b = 0, e = v.size();
    while (b < e && static_cast<unsigned char>(v[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(v[e - 1]) <= 0x20) --e;
    return v.substr(b, e - b);
}

// Bytes from 0x80 up count as letters because they are parts of accented characters in UTF-8; a
// keyword glued to one is then part of a longer name and not a keyword.
bool isWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Tells whether `word` stands at position i as a whole word, in either letter case. `word` itself
// must be given in capitals, since only the statement's characters are raised. In NOWHERE the test
// at the W fails on the O before it, and in WHEREAS on the A behind it.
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
    // A start of npos means that the clause is absent, and its end is then meaningless. Each end
    // is the position just behind the keyword, where the clause's own text begins.
    std::size_t where = std::string::npos;
    std::size_t whereEnd = 0;
    std::size_t orderBy = std::string::npos;
    std::size_t orderByEnd = 0;
};

// Walks the statement once, jumping over quoted text and comments and counting parentheses, and
// records the first WHERE and the first ORDER BY met at depth zero. Later ones at that depth, such
// as those of a second SELECT in a union, are ignored.
Clauses findClauses(const std::string &s)
{
    Clauses c;
    int depth = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char ch = s[i];
        if (ch == '\'' || ch == '"') {
            // Runs to the closing quote of the same kind. A doubled quote stands for one quote
            // inside the text, so in 'D''OR' the scan passes over the middle pair and ends at the
            // last one. An unclosed quote takes the rest of the statement.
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
            // Leaves i on the closing slash, and the loop's own increment then moves past it. An
            // unclosed comment ends the scan.
            i = end == std::string::npos ? s.size() : end + 1;
        } else if (ch == '(') {
            ++depth;
        } else if (ch == ')') {
            --depth;
        } else if (depth == 0 && c.where == std::string::npos && wordAt(s, i, "WHERE")) {
            c.where = i;
            c.whereEnd = i + 5;
            // Together with the loop's increment this skips the five letters just matched.
            i += 4;
        } else if (depth == 0 && c.orderBy == std::string::npos && wordAt(s, i, "ORDER")) {
            std::size_t j = i + 5;
            while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
            // At least one blank must separate the two words, and any number of blanks or line
            // breaks may. An ORDER without a BY behind it, for example a column of that name, is
            // passed over.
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
    // Takes off one final line break, in either form, so that the new ordering continues the last
    // line. The unchanged statement is still the one searched further down for the marker of an
    // earlier sort.
    std::size_t end = statement.size();
    if (end > 0 && statement[end - 1] == '\n') --end;
    if (end > 0 && statement[end - 1] == '\r') --end;
    const std::string text = statement.substr(0, end);
    const Clauses c = findClauses(text);

    // npos is the largest value there is, so an absent clause drops out of the minimum, and with
    // neither clause present the whole text is the part to keep.
    const std::size_t first = std::min({c.where, c.orderBy, text.size()});
    std::string condition, ordering;
    // The condition runs up to the ORDER BY when that follows it, otherwise to the end. Whatever
    // stands between the two, a GROUP BY for instance, travels along with the condition and is
    // kept.
    if (c.where != std::string::npos)
        condition = text.substr(c.whereEnd, (c.orderBy > c.where ? std::min(c.orderBy, text.size()) : text.size()) -
                                                c.whereEnd);
    // The old ordering is cut out only to be compared with the clicked column; it never returns to
    // the statement, so one sort replaces another instead of adding to it.
    if (c.orderBy != std::string::npos)
        ordering = text.substr(c.orderByEnd, (c.where > c.orderBy ? std::min(c.where, text.size()) : text.size()) -
                                                 c.orderByEnd);

    std::string result = text.substr(0, first);
    condition = trimmed(condition);
    if (!condition.empty()) result += " where " + condition;

    // Ascending first; the same column again sorts the other way. A statement
    // that came ordered by the column already counts as ascending.
    const bool ascending = statement.find(" order by " + quotedColumn + " ASC /* ORDER ASC */") != std::string::npos ||
                           trimmed(ordering) == quotedColumn;
    // The marker written here is what the next click looks for. From ORDER BY B, a first click on
    // "C" gives ASC, a second finds that marker and gives DESC, a third finds no ASC marker and
    // gives ASC again. A statement arriving with ORDER BY "C" and nothing more starts with DESC.
    result += " order by " + quotedColumn + (ascending ? " DESC /* ORDER DESC */" : " ASC /* ORDER ASC */");
    return result;
}

// ---------------------------------------------------------------- TF_PesquisaGlobal5Report

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget *owner)
    : SearchLookupDialog(owner, "F_PesquisaGlobal5Report", true,
                         {"Iniciado", "Finalizado", "Contendo", "=", "<", "<=", ">", ">=", "<>"})
{
    B_Localiza = localiza_;
    // The situation boxes sit in a frame of their own because its hidden state doubles as a flag:
    // search() and the cell painting apply the situation only while this frame is not hidden.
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
    // The view has to be editable for the tick column to be changed by hand, so every other column
    // added below is made read-only one by one.
    cxGrid1DBTableView1->setEditable(true);
    grdColunSelecionado = cxGrid1DBTableView1->addColumn(QStringLiteral("grdColunSelecionado"), QString());
    grdColunSelecionado->setCheckBox(data::Value(1.0), data::Value(0.0), true);
    grdColunSelecionado->setWidth(24);
    columns_[0] = grdColunSelecionado;
    // columns_ has a fixed layout that Open() relies on: slot 0 is the tick column, slots 1 to 9
    // the data columns and slot 10 the situation. The pointers to the members let one loop fill
    // both the named members and the slots.
    widgets::GridColumn **data[] = {&cxGrid1DBTableView1Column2, &cxGrid1DBTableView1Column3,
                                    &cxGrid1DBTableView1Column4, &cxGrid1DBTableView1Column5,
                                    &cxGrid1DBTableView1Column6, &cxGrid1DBTableView1Column7,
                                    &cxGrid1DBTableView1Column8, &cxGrid1DBTableView1Column9,
                                    &cxGrid1DBTableView1Column10};
    for (int i = 0; i < 9; ++i) {
        *data[i] =
            cxGrid1DBTableView1->addColumn(QStringLiteral("cxGrid1DBTableView1Column%1").arg(i + 2), QString());
        (*data[i])->setReadOnly(true);
        // With i = 0 the member Column2 goes to slot 1, with i = 8 the member Column10 goes to
        // slot 9.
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

    // The first caller must find the same defaults as the later ones, which get them from the
    // scope guard at the end of each Open().
    ReiniciaParametros();
}

// Assigning a fresh value resets each parameter to its declared default, so a parameter added to
// the structure needs no line here.
void TF_PesquisaGlobal5Report::ReiniciaParametros()
{
    parametrosPesquisa = TParametrosPesquisa{};
}

// Writes the statement anew from the caller's SQL, which discards the conditions of the previous
// search. Wrapping that SQL as a derived table T lets the conditions outside use its result
// columns by name, whatever joins or clauses it has inside. The markers follow the closing
// parenthesis so that nothing is put into the caller's own text.
void TF_PesquisaGlobal5Report::statementLines()
{
    data::SqlLines &lines = query_->sql();
    lines.clear();
    lines.add("SELECT T.*  FROM (");
    lines.add(call_.Sql);
    lines.add(") T ");
    lines.add(kWhereMarker);
    lines.add(kOrderByMarker);
}

// Opens the statement without any condition. Open() needs this first pass to learn the columns
// before it can build the search bar and its conditions.
void TF_PesquisaGlobal5Report::MontaConsulta()
{
    if (!query_) return;
    statementLines();
    widgets::WaitCursor wait;
    query_->open();
}

// Returns nothing on a cancel and also on a failure, which is shown to the user here and not
// thrown. The steps depend on each other: the query must be open to give its columns, the columns
// decide the grid and the search bar, and these must be ready before the first search.
std::optional<std::vector<std::string>> TF_PesquisaGlobal5Report::Open()
{
    // One call at a time: a second one would free the rows the first one lists.
    if (query_) {
        // This return comes before the scope guard exists, so the refused call leaves the rows and
        // parameters of the running one alone.
        widgets::reportException(std::make_exception_ptr(data::Error("the lookup dialog is already open")));
        return std::nullopt;
    }
    // Whatever happens, the next caller starts from the defaults and nothing
    // of this call's rows survives it.
    struct CallScope {
        TF_PesquisaGlobal5Report *w;
        ~CallScope()
        {
            // The data source must let go of the query before the query is freed, or the grid
            // would be left reading a destroyed object.
            w->DataSource1->setDataSet(nullptr);
            w->query_.reset();
            w->fields_.clear();
            w->situationField_.clear();
            w->ReiniciaParametros();
        }
    } scope{this};
    // The whole call works from this copy, so changes made to parametrosPesquisa while the dialog
    // is open do not affect the searches or the result.
    call_ = parametrosPesquisa;

    try {
        const bool multi = call_.utilizaMultiplasSelecao;
        pnlMultiplasSelecao->setVisible(multi);

        query_ = std::make_unique<data::Query>(module::dataBase());
        query_->objectName = "Query";
        // The ticks change the rows in memory only.
        query_->setCachedUpdates(true);
        query_->setUpdateObject(&UPD_Query);
        DataSource1->setDataSet(query_.get());
        MontaConsulta();
        fields_ = columnsOf(*query_);

        // Nine data columns and the situation make ten; a multiple selection adds SEL, making
        // eleven.
        if (static_cast<int>(fields_.size()) > (multi ? 11 : 10))
            throw data::Error("the lookup statement has more columns than the dialog shows (ten, and SEL)");

        // The situation column: the one named, or ATIVO when the statement
        // mentions it and has such a column.
        std::string situation = call_.nomeCampoAtivo;
        const bool named = !situation.empty();
        if (!named && data::upperAscii(call_.Sql).find("ATIVO") != std::string::npos) situation = "ATIVO";
        // -1 means not found. The tests for a negative index below make the first of several
        // columns with the same name win.
        int situationIndex = -1, selIndex = -1;
        for (int i = 0; i < static_cast<int>(fields_.size()); ++i) {
            const std::string &name = fields_[static_cast<std::size_t>(i)].name;
            if (!situation.empty() && situationIndex < 0 && data::equalsNoCase(name, situation)) situationIndex = i;
            if (multi && selIndex < 0 && data::upperAscii(name) == "SEL") selIndex = i;
        }
        // A column the caller named has to exist. The guessed ATIVO may be missing without an
        // error, since the word can occur in the statement merely as a filter; the dialog then
        // offers no situation at all.
        if (named && situationIndex < 0)
            throw data::Error("the lookup statement has no column " + situation);
        if (multi && selIndex < 0) throw data::Error("the lookup statement has no selection column SEL");
        situationField_ = situationIndex >= 0 ? fields_[static_cast<std::size_t>(situationIndex)].name : std::string();
        // Hiding the two boxes is not the same as hiding the panel. With EscondeCheckAtivoInativo
        // the panel still counts as shown, so search() goes on filtering, by the state the boxes
        // are given further down: active rows only.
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
        // The next free slot in columns_. It ends one past the last data column filled, so after
        // four fields it is 5 and the slots below 5 are in use.
        std::size_t next = 1;
        ComboBox1->clear();
        for (int i = 0; i < static_cast<int>(fields_.size()); ++i) {
            if (i == situationIndex || i == selIndex) continue;
            const QString name = QString::fromStdString(fields_[static_cast<std::size_t>(i)].name);
            ComboBox1->addItem(name);
            // Past the ninth slot a field gets no grid column, yet it can still be searched,
            // having been added to ComboBox1 already.
            if (next <= 9) columns_[next++]->setFieldName(name);
        }
        const int shown = static_cast<int>(next) - 1;
        // The dialog is reused, so slots this statement does not fill are hidden and lose the
        // field names left there by an earlier call.
        for (std::size_t c = 1; c <= 9; ++c) {
            columns_[c]->setVisible(c < next);
            if (c >= next) columns_[c]->setFieldName(QString());
        }
        // A few columns share the grid's width; more are as wide as their content.
        const int n = shown + (multi ? 1 : 0);
        // The tick column counts too: three data columns share the width in a single selection,
        // but with ticks they make four and are measured instead.
        cxGrid1DBTableView1->setColumnAutoWidth(n <= 3);
        if (n <= 3) {
            for (std::size_t c = 1; c < next; ++c) columns_[c]->setWidth(64);
        } else {
            // At most 200 rows are measured, and they are those of the statement before any search
            // has narrowed it.
            const int rows = std::min(query_->recordCount(), 200);
            const QFontMetrics fm(cxGrid1DBTableView1->font());
            const QFontMetrics title(cxGrid1DBTableView1->header()->font());
            for (std::size_t c = 1; c < next; ++c) {
                int width = title.horizontalAdvance(columns_[c]->caption()) + 16;
                for (int r = 0; r < rows; ++r)
                    width = std::max(width, fm.horizontalAdvance(columns_[c]->displayText(r)) + 12);
                // A caption of 50 pixels asks for 66 and a longest text of 400 for 412, so the
                // column wants 412 and gets the limit of 360.
                columns_[c]->setWidth(std::min(width, 360));
            }
        }

        B_Localiza->setEnabled(!Word_Search->text().isEmpty());
        setToolButtonVisible(ToolBar1, B_Localiza, true);
        Panel1->setVisible(true);
        Pesquisar1->setEnabled(true);
        preselect(call_.DefaultField, call_.DefaultOperator);
        Tag = 1;

        // What showing the dialog does, done before it shows: a search that
        // finds a single row accepts it without showing anything.
        chkAtivos->setChecked(true);
        // setChecked() does not emit clicked(), the signal the handlers are connected to, so
        // resetting the boxes starts no search of its own. The one search wanted is the call
        // below.
        chkInativos->setChecked(false);
        const bool accepted = search() == 1 || exec() == QDialog::Accepted;
        // The dialog may have been accepted with the query closed; there is no row to read then,
        // and it counts as a cancel.
        if (!accepted || !query_->isOpen()) return std::nullopt;
        return result();
    } catch (...) {
        widgets::reportException(std::current_exception());
        return std::nullopt;
    }
}

// The list has two shapes. With multiple selection and a row count other than one it holds the
// ResultField value of each ticked row, and is empty when none is ticked. Otherwise it holds every
// column of the current row as text, also in a multiple selection whose search left a single row.
std::optional<std::vector<std::string>> TF_PesquisaGlobal5Report::result()
{
    data::Query &q = *query_;
    // A tick the user has just changed may still be an open edit; it is posted so that the rows
    // read below include it.
    if (q.state() != data::DatasetState::Browse) q.post();
    std::vector<std::string> list;
    if (call_.utilizaMultiplasSelecao && q.recordCount() != 1) {
        // ResultField counts from zero here, unlike in TF_PesquisaGlobal, where GetResults()
        // counts from one.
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
    for (int i = 0; i < q.fieldCount(); ++i) list.push_back(q.field(i).asText());
    return list;
}

// Runs the statement with the word condition and the situation and returns the number of rows
// found, or -1 outside a call. Accepting a single row is left to the callers, because Open()
// searches before the dialog is shown and B_LocalizaClick() while it is.
int TF_PesquisaGlobal5Report::search()
{
    if (!query_) return -1;
    // isHidden() asks whether the panel itself was hidden. isVisible() would be false for the
    // first search, which runs before the window appears.
    const bool situation = !pnlAtivo->isHidden();
    if (situation && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
        widgets::showInformation(QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"));
        // Leaves by an exception so that no caller goes on to accept a row or to show a result for
        // a search that never ran.
        throw widgets::Abort();
    }
    widgets::WaitCursor wait;
    statementLines();
    const data::Dialect &dialect = query_->connection().dialect();
    // With no column to search in (a statement of SEL and situation only) every row qualifies.
    setSearchCondition(query_->sql(),
                       ComboBox1->count() > 0 ? searchBar_.condition(dialect, fields_) : std::string("WHERE 1 = 1 "));
    if (situation) {
        const bool active = chkAtivos->isChecked(), inactive = chkInativos->isChecked();
        // This line continues the WHERE before it, which is why the fallback condition also starts
        // with WHERE. Both boxes ticked add no restriction, Ativos alone asks for 1 and Inativos
        // alone for 0. A row whose situation is null matches neither and is listed only with both
        // ticked.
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

// A click on a situation box searches at once, and when that leaves a single row the dialog
// accepts it just as after a word search.
void TF_PesquisaGlobal5Report::chkAtivosClick()
{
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

// `how` is 1 to tick every row, 0 to clear every row and -1 to invert each one. It does nothing
// outside a multiple selection or on an empty list.
void TF_PesquisaGlobal5Report::setSelection(int how)
{
    data::Query *q = query_.get();
    if (!q || !q->isOpen() || q->isEmpty() || !call_.utilizaMultiplasSelecao) return;
    if (q->state() != data::DatasetState::Browse) q->post();
    const int sel = q->fieldByName(grdColunSelecionado->fieldName().toStdString()).index();
    // The loop moves the current row, so the user's place is remembered here and restored at the
    // end, before the grid is attached again.
    const data::Bookmark here = q->bookmark();
    // The grid is told once at the end rather than at every row.
    DataSource1->setDataSet(nullptr);
    // Attaching in a destructor gives the grid its rows back even when an edit in the loop throws.
    struct Reattach {
        TF_PesquisaGlobal5Report *w;
        data::Query *q;
        ~Reattach() { w->DataSource1->setDataSet(q); }
    } reattach{this, q};
    for (int r = 0; r < q->recordCount(); ++r) {
        const bool on = how == 1 || (how == -1 && !isOne(q->valueAt(r, sel)));
        // Rows already in the wanted state are not edited, except that a null is always written,
        // so that SEL ends up as a plain 1 or 0. Inverting 1, 0 and null gives 0, 1 and 1;
        // clearing them writes the first and the null and skips the 0.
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

// In a multiple selection the current row is ticked before the dialog accepts, so that it belongs
// to the result together with the rows ticked earlier. A second double click would not clear it.
void TF_PesquisaGlobal5Report::cxGrid1DBTableView1DblClick()
{
    data::Query *q = query_.get();
    if (!q || !q->isOpen() || q->isEmpty()) return;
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
    // The focused row keeps its own colours and returns early, so an inactive row shows no red
    // while it is focused.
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
    // Inactive means anything but 1 in the situation column, and the colour is set for both cases.
    // The row is checked against the current record count above, as a value can be read only from
    // a row the query holds.
    cell.text = inactive ? QColor(Qt::red) : QColor(Qt::black);
}

void TF_PesquisaGlobal5Report::FormShow()
{
    Word_Search->setFocus(Qt::OtherFocusReason);
    // With the old word selected, typing replaces it straight away.
    Word_Search->selectAll();
}

// ---------------------------------------------------------------- TF_PesquisaGlobal2

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget *owner)
    : SearchLookupDialog(owner, "F_PesquisaGlobal2", false,
                         {"Contendo", "Iniciado", "Finalizado", "=", "<", "<=", ">", ">=", "<>"})
{
    B_Pesquisa = searchButton(Panel1);
    // Positions in a layout count from zero, so the button goes behind the first three entries of
    // the shared search bar.
    searchBar_.layout->insertWidget(3, B_Pesquisa);
    DBGrid1 = addDataGrid([this] { DBGrid1DblClick(); }, [this](widgets::GridColumn *c) { DBGrid1TitleClick(c); });
    finishWindow(DBGrid1);

    using widgets::guard;
    connect(B_Pesquisa, &QToolButton::clicked, this, guard([this] { B_PesquisaClick(); }));

    setSearchTabOrder(DBGrid1);
}

// Errors go to the caller as exceptions, unlike in TF_PesquisaGlobal5Report::Open(), and the guard
// below frees the query on that way out too. The rows are read before the window shows, so a
// failing statement never leaves an empty dialog on the screen.
data::Value TF_PesquisaGlobal2::Open(const std::string &SQL, int ResultField, int DefaultField, int DefaultOperator,
                                     pgStyle Style)
{
    if (query_) throw data::Error("the lookup dialog is already open");
    struct CallScope {
        TF_PesquisaGlobal2 *w;
        ~CallScope()
        {
            w->DataSource1->setDataSet(nullptr);
            w->query_.reset();
            w->fields_.clear();
        }
    } scope{this};

    query_ = std::make_unique<data::Query>(module::dataBase());
    query_->objectName = "Query";
    setLookupStatement(query_->sql(), SQL);
    DataSource1->setDataSet(query_.get());
    {
        widgets::WaitCursor wait;
        query_->open();
    }
    // Read only after opening, as the search condition needs the actual result columns of the
    // statement.
    fields_ = columnsOf(*query_);

    const bool wordSearch = Style == pgWordSearch;
    Panel1->setVisible(wordSearch);
    Pesquisar1->setEnabled(wordSearch);
    if (wordSearch) {
        ComboBox1->clear();
        for (const data::ColumnInfo &c : fields_) ComboBox1->addItem(QString::fromStdString(c.name));
        // Must follow the filling of ComboBox1, since it selects among those entries.
        preselect(DefaultField, DefaultOperator);
    }

    return chosenValue(exec() == QDialog::Accepted, ResultField);
}

void TF_PesquisaGlobal2::DBGrid1DblClick()
{
    B_OKClick();
}

void TF_PesquisaGlobal2::runSearch()
{
    B_PesquisaClick();
}

// Narrows the list and stays open: a single row found is not accepted by itself here, the user
// still has to confirm it.
void TF_PesquisaGlobal2::B_PesquisaClick()
{
    // Open() hides the panel for a call without word search, so its hidden state tells whether
    // there is a search to run.
    if (!query_ || Panel1->isHidden()) return;
    widgets::WaitCursor wait;
    setSearchCondition(query_->sql(), searchBar_.condition(query_->connection().dialect(), fields_));
    query_->open();
    if (query_->recordCount() > 0) query_->first();
}

void TF_PesquisaGlobal2::DBGrid1TitleClick(widgets::GridColumn *column)
{
    orderLookupBy(query_.get(), column);
}

void TF_PesquisaGlobal2::FormShow()
{
    // isVisible() is false for a field inside a hidden panel, so a call without word search puts
    // the focus in the grid.
    if (Word_Search->isVisible() && Word_Search->isEnabled())
        Word_Search->setFocus(Qt::OtherFocusReason);
    else
        DBGrid1->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- TF_PesquisaGlobal

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget *owner) : LookupDialog(owner, "F_PesquisaGlobal", false)
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    auto *bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(6, 4, 6, 4);
    B_Pesquisa = searchButton(Panel1);
    Label1 = new QLabel(QStringLiteral("Modo de Pesquisa:"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Word_Search = new QLineEdit(QStringLiteral("%"), Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    // SQLite refuses LIKE patterns over 50,000 bytes.
    Word_Search->setMaxLength(10000);
    RadioButton1 = new QRadioButton(QStringLiteral("Conteúdo"), Panel1);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setToolTip(QStringLiteral("Considera o conteúdo do campo para executar a pesquisa"));
    RadioButton1->setChecked(true);
    // Radio buttons with the same parent exclude each other in Qt, so exactly one of the three
    // modes is chosen, and setSearchParameter() can test them one after the other.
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

// Creates the query on first use, so that a caller can write its statement before Open(). Open()
// frees the query when it ends: a reference taken here must not be kept beyond that call, and the
// next access starts with a new query.
data::Query &TF_PesquisaGlobal::Query()
{
    if (!query_) {
        query_ = std::make_unique<data::Query>(module::dataBase());
        query_->objectName = "Query";
    }
    return *query_;
}

// Expects the statement to be in Query() already, with WordSearch and ResultField set. Returns the
// chosen column's value, or null on a cancel or an empty list.
data::Value TF_PesquisaGlobal::Open()
{
    // The flag is needed because query_ cannot tell whether the dialog is open: it already exists
    // while the caller prepares its statement.
    if (open_) throw data::Error("the lookup dialog is already open");
    // The statement belongs to this call only: the next caller prepares its own,
    // and no query outlives the connection it runs on.
    struct CallScope {
        TF_PesquisaGlobal *w;
        ~CallScope()
        {
            w->DataSource1->setDataSet(nullptr);
            w->query_.reset();
            w->open_ = false;
        }
    } scope{this};
    open_ = true;
    // Results outlives the call, so that the caller can read further columns with GetResults()
    // afterwards. Clearing it first keeps a cancelled call from showing the row of an earlier one.
    Results.clear();

    data::Query &q = Query();
    DataSource1->setDataSet(&q);
    // What showing the dialog does, done before it shows, so that a failing
    // statement reaches the caller instead of leaving an empty window.
    Pesquisar1->setEnabled(WordSearch);
    Word_Search->clear();
    Panel1->setVisible(WordSearch);
    // The word was cleared just above, so the first pattern consists of wildcards only and the
    // list starts with every row whose searched text is not null.
    if (WordSearch) setSearchParameter();
    // The caller may have opened the query itself; closing it makes the next open read the rows
    // with the parameter just set.
    q.close();
    {
        widgets::WaitCursor wait;
        q.open();
    }

    if (exec() != QDialog::Accepted || !q.isOpen() || q.isEmpty()) return data::Value();
    // The values are copied out of the current row here because the query is freed as soon as this
    // method returns.
    for (int i = 0; i < q.fieldCount(); ++i) Results.push_back(q.field(i).value());
    return GetResults(ResultField);
}

// Counts from one: with three columns, 1 to 3 give their values, while 0 and 4 give null instead
// of failing.
data::Value TF_PesquisaGlobal::GetResults(int index) const
{
    if (index < 1 || index > static_cast<int>(Results.size())) return data::Value();
    return Results[static_cast<std::size_t>(index - 1)];
}

// Binds the LIKE pattern for the chosen mode. For a search text ANA the default gives %ANA%,
// RadioButton2 gives ANA% and RadioButton3 gives %ANA. The caller's statement has to use a
// parameter named WordSearch, and query_ must exist.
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

// Only the parameter changes between searches, so an ordering chosen by a title click stays in the
// statement. The query is closed first so that it runs again with the new pattern.
void TF_PesquisaGlobal::B_PesquisaClick()
{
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

// Sorts by rewriting the statement and running it again. If the new statement fails, the old text,
// its values and its rows are brought back before the method leaves, so the dialog remains usable.
void TF_PesquisaGlobal::OrdenaGrid(widgets::GridColumn *column)
{
    data::Query *q = DBGrid1->dataSet();
    if (!q || !column) return;
    // Held in an optional so that the wait cursor can be ended early, before the error message
    // asks for the user's attention.
    std::optional<widgets::WaitCursor> wait(std::in_place);
    const std::string old = q->sql().text();
    std::vector<std::pair<std::string, data::Value>> saved;
    // Values are saved by name and put back after each change of the text, so the search word
    // stays in force whatever happens to the parameters when the text is replaced. Unbound ones
    // are left out, and a name no longer found is skipped.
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
        q->sql().setText(old);
        restore();
        q->close();
        q->open();
        // The user has already seen the message, so the exception thrown from here is the plain
        // abort and not the database error.
        throw widgets::Abort();
    }
}

void TF_PesquisaGlobal::FormShow()
{
    // Open() hides the search panel when WordSearch is off, and a field inside it could not take
    // the focus.
    if (WordSearch)
        Word_Search->setFocus(Qt::OtherFocusReason);
    else
        DBGrid1->setFocus(Qt::OtherFocusReason);
}

}  // namespace korva::framework
