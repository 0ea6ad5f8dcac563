/*
 * Configures a grid view once, in its constructor; everything else comes from the base class.
 */
#include "framework/data_grid.h"

namespace korva::framework {

DataGrid::DataGrid(QWidget *parent) : widgets::GridView(parent)
{
    setAutoColumns(true);
    setEditable(false);
    setHeaderBold(true);
    setHeaderAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

}  // namespace korva::framework
