#pragma once
// The look of a grid: colours and fonts of its parts. The two sheets of the
// costing windows are "Windows Standard" for table views and its banded
// variant, which adds a band header.

#include <QColor>
#include <QFont>
#include <QString>
#include <optional>

namespace korva::widgets {

struct GridStyleSheet {
    QString caption;
    QFont font;
    QColor content;
    QColor contentEven;  // rows 0, 2, 4 ... of the dataset
    QColor contentOdd;
    QColor text{Qt::black};
    QColor header;
    QColor headerText{Qt::black};
    QColor footer;
    QColor indicator;
    QColor group;
    QColor groupText;
    QColor groupByBox;
    QColor groupByBoxText;
    QColor selection;
    QColor selectionText;
    QColor inactiveSelection;
    QColor inactiveSelectionText;
    QColor preview;
    QColor previewText;
    std::optional<QColor> bandHeader;
    QFont bandHeaderFont;

    // `Default` of the costing windows.
    static GridStyleSheet windowsStandard();
    // `Default2`: the same with a band header.
    static GridStyleSheet windowsStandardBanded();
};

// The light yellow that marks the cells a user may type into.
QColor editableCellColor();

}  // namespace korva::widgets
