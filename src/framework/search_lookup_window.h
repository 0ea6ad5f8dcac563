#pragma once

#include <QComboBox>
#include <QRadioButton>

#include <initializer_list>
#include <vector>

#include "framework/lookup_search.h"
#include "framework/lookup_window.h"

namespace korva::framework {

// A lookup dialog whose search panel is the search bar: the column, the
// comparison (the texts in `comparisons`), the text and the letter case.
class SearchLookupDialog : public LookupDialog {
    Q_OBJECT
public:
    QComboBox *ComboBox1;
    QComboBox *ComboBox2;
    QRadioButton *RadioMaiuscula;
    QRadioButton *RadioMinuscula;
    QRadioButton *RadioIdentico;

protected:
    SearchLookupDialog(QWidget *owner, const char *objectName, bool withLocaliza,
                       std::initializer_list<const char *> comparisons);
    // The tab order through the search bar, then on to `next`.
    void setSearchTabOrder(QWidget *next);
    // Selects the column `field` and the comparison `comparison`, both
    // 1-based; a position outside its list selects the first entry, as one
    // outside would leave no column to search in.
    void preselect(int field, int comparison);

    SearchBar searchBar_;
    // Names and types of the columns of the current call, as first opened.
    std::vector<data::ColumnInfo> fields_;
};

}  // namespace korva::framework
