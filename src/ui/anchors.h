// Form-designer anchors for windows laid out at fixed pixel positions: a child anchored to
// its parent's right or bottom edge keeps its distance to that edge as the parent resizes
// (moving when only the right/bottom edge is anchored, stretching when both are).
#pragma once

#include <Qt>

class QWidget;

// Call after the child has its design geometry inside a parent of design size. Edges not
// given default to left and top, as in a form designer.
void anchorToParent(QWidget *child, Qt::Edges edges);
