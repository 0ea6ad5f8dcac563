/*
 * Puts the search bar into a lookup dialog and gives derived dialogs the means to order its tabs
 * and choose its starting entries. The bar's widgets are also reachable through the dialog's own
 * pointers, which name the same objects and not copies. A derived dialog fills the column list
 * before it calls preselect.
 */
#include "framework/search_lookup_window.h"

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
    // The positions become indexes from 0: with five columns, field 2 selects index 1, while 0 or
    // 6 falls back to index 0. In an empty list index 0 selects nothing.
    ComboBox1->setCurrentIndex(field >= 1 && field <= ComboBox1->count() ? field - 1 : 0);
    ComboBox2->setCurrentIndex(comparison >= 1 && comparison <= ComboBox2->count() ? comparison - 1 : 0);
}

}  // namespace korva::framework
