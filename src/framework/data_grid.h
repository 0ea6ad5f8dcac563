#pragma once
// The plain data grid of the dialogs: read-only, one column per field of its
// dataset titled by the field's name, bold titles that can be clicked.
// Enter steps through its columns rather than leaving it (see base_windows.h).

#include "widgets/grid_view.h"

namespace korva::framework {

class DataGrid : public widgets::GridView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);
};

}  // namespace korva::framework
