#pragma once
// The small glyph buttons stacked beside the grids of the unit-details window,
// and their pictures, drawn rather than shipped as files.

#include <QIcon>
#include <QString>
#include <QToolButton>

namespace korva::costing {

enum class Glyph { Add, Modify, Delete, Icms, Import, Layout };

QIcon glyphIcon(Glyph glyph);

// A 30-pixel button that never takes the focus from the grid beside it.
QToolButton *glyphButton(QWidget *parent, const QString &name, const QIcon &icon, const QString &hint);

}  // namespace korva::costing
