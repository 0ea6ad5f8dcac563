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

    data::Connection &db = session::dataBase();
    query_ = std::make_unique<data::Query>(db);
    query_->objectName = "Query";
    query_->setRowLimit(kLookupFirstRows);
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
