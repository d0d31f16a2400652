#pragma once
// Panels that follow their window. The panel files place every control at
// a fixed spot for one size; a chart that reaches the panel's right or
// bottom edge is what a user wants bigger on a big screen and can do with
// less on a laptop. So a window larger or smaller than its panel gives the
// difference to those items (graphs, 3D graphs, tables, the decorations
// framing them, child panels), keeping their margin to the edge; everything
// else stays where the file put it. A decoration follows only when it frames
// such an item; one framing fixed controls stays as it is. An item never shrinks below a floor,
// nor so far that a fixed control would be cut: that is the panel's minimum,
// and below it the window scrolls.
//
// Threading rule: plain values, any thread; used by the GUI thread.
#include <QRect>
#include <QSize>
#include <vector>

#include "platform/ui_core.h"

namespace hlc::ui {

// How close (px) an item's edge must come to the panel's edge to follow it.
inline constexpr int kElasticEdge = 24;
// The smallest size a following graph keeps.
inline constexpr QSize kElasticFloor{320, 200};

struct LayoutItem {
    QRect rect;  // as the panel file or the program placed it
    bool visible = true;
    bool canStretch = false;  // a graph-like control or a child panel
    QSize floor;              // smallest size when it follows (child panels: their minimum)
};

struct Follows {
    bool x = false, y = false;
};

// Kinds that may follow the window: the ones a user looks at, not works
// (a decoration: when it frames one of them).
bool stretchableKind(CtrlKind kind);

// Whether a decoration at `frame` holds one of `items` that may follow; if
// so, `floor` is the frame's floor: the held item's with the frame's margins.
bool framesAFollower(const QRect& frame, const std::vector<LayoutItem>& items,
                     QSize* floor = nullptr);

// Which of an item's edges follow a panel of size `panel`.
Follows followsOf(const LayoutItem& item, QSize panel);

// The smallest client area that cuts nothing: `panel` along a side where
// nothing follows.
QSize minimumSize(const std::vector<LayoutItem>& items, QSize panel);

// An item's rectangle in a client area `slack` larger (or smaller) than the
// panel, never below its floor.
QRect followRect(const LayoutItem& item, QSize panel, QSize slack);

}  // namespace hlc::ui
