#pragma once
// The place of a 3D graph control. The 3D component (surfaces, curves,
// colour maps; Q3DSurface with a 2D fallback) will draw here; until it
// lands the control shows a captioned frame.
#include "platform/qt/ctrl_widgets.h"

namespace hlc::ui {

class Graph3DFrame : public GraphFrame {
    Q_OBJECT
public:
    explicit Graph3DFrame(QWidget* parent = nullptr);
};

}  // namespace hlc::ui
