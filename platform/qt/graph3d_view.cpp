#include "platform/qt/graph3d_view.h"

namespace hlc::ui {

Graph3DFrame::Graph3DFrame(QWidget* parent) : GraphFrame(QStringLiteral("3D graph"), parent) {}

}  // namespace hlc::ui
