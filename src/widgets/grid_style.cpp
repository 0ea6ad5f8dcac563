/*
 * Builds the two ready-made looks of a grid and the colour of editable cells. Sheets are returned
 * by value, so a caller can change its copy without touching other grids.
 */
#include "widgets/grid_style.h"

namespace korva::widgets {

GridStyleSheet GridStyleSheet::windowsStandard()
{
    GridStyleSheet s;
    s.caption = QStringLiteral("Windows Standard");
    s.font = QFont(QStringLiteral("Verdana"), 8);
    s.content = Qt::white;
    s.contentEven = QColor(241, 240, 237);
    s.contentOdd = Qt::white;
    s.header = QColor(222, 222, 188);
    s.footer = QColor(212, 208, 200);
    s.indicator = QColor(212, 208, 200);
    s.group = QColor(128, 128, 128);
    s.groupText = QColor(212, 208, 200);
    s.groupByBox = QColor(58, 110, 165);
    s.groupByBoxText = Qt::white;
    s.selection = QColor(10, 36, 106);
    s.selectionText = Qt::white;
    s.inactiveSelection = QColor(10, 36, 106);
    s.inactiveSelectionText = Qt::white;
    s.preview = Qt::white;
    s.previewText = QColor(10, 36, 106);
    // The bandHeader colour stays unset here, so the header paints bands in the palette's button
    // colour, but with this font.
    s.bandHeaderFont = s.font;
    return s;
}

GridStyleSheet GridStyleSheet::windowsStandardBanded()
{
    // Starts from the plain sheet, so changes there carry over, except for the two band values.
    GridStyleSheet s = windowsStandard();
    s.bandHeader = QColor(212, 208, 200);
    s.bandHeaderFont = QFont(QStringLiteral("Tahoma"), 10);
    return s;
}

QColor editableCellColor()
{
    return QColor(255, 255, 168);
}

}  // namespace korva::widgets
