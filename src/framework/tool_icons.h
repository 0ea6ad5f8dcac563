#pragma once
// The pictures of the tool bar buttons, drawn rather than shipped as files.

#include <QIcon>

namespace korva::framework {

enum class ToolIcon { Exit, Ok, Cancel, Search, Print, New, Edit, Delete, Filter, Save, History, Compare, Chart };

QIcon toolIcon(ToolIcon kind);

}  // namespace korva::framework
