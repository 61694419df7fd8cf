/*
 * Keeps children at fixed pixel positions in step with a parent that resizes. anchorToParent
 * records the child's geometry and the parent's size at the moment of the call. Each parent gets
 * one AnchorKeeper, found by its object name or created on first use, which watches the parent's
 * resize events. On each resize the keeper moves or stretches every recorded child by how much the
 * parent's width and height have changed since that record. Anchors whose child has been destroyed
 * are skipped but stay in the list.
 */
#include "ui/anchors.h"

#include <QEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace
{

// One anchored child: the edges it follows, plus the two snapshots that place() compares every
// later parent size against.
struct Anchor {
    QPointer<QWidget> child;
    Qt::Edges edges;
    QRect design;     // geometry at anchoring time
    QSize parentSize; // parent size at anchoring time
};

// One per parent; re-places its anchored children on every resize of the parent.
class AnchorKeeper : public QObject
{
public:
    static constexpr const char *kName = "tkAnchorKeeper";

    // Parenting the keeper to the watched widget means the keeper and its filter live exactly as
    // long as that widget; the object name is what of() searches for.
    explicit AnchorKeeper(QWidget *parent) : QObject(parent)
    {
        setObjectName(kName);
        parent->installEventFilter(this);
    }

    // Returns the parent's existing keeper or creates one, so every child anchored to the same
    // parent shares a single filter and a single list.
    static AnchorKeeper *of(QWidget *parent)
    {
        // Only keepers carry this name; the class has no meta-object of its own to cast by.
        if (auto *keeper = parent->findChild<QObject *>(kName, Qt::FindDirectChildrenOnly))
            return static_cast<AnchorKeeper *>(keeper);
        return new AnchorKeeper(parent);
    }

    void add(const Anchor &anchor) { m_anchors.append(anchor); }

protected:
    // Returning false lets the parent still receive its resize event; filters run before the
    // widget's own handler.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            place(static_cast<QWidget *>(watched)->size());
        return false;
    }

private:
    void place(const QSize &size)
    {
        for (const Anchor &a : std::as_const(m_anchors)) {
            if (!a.child)
                continue;
            // The deltas are measured from the parent's size at anchoring time, not from its
            // previous size. Example: a parent anchored at 400x300 that is now 500x280 gives dw
            // 100 and dh -20; a child 200 wide anchored left and right becomes 300 wide, and a
            // child anchored only to the bottom moves up 20.
            const int dw = size.width() - a.parentSize.width();
            const int dh = size.height() - a.parentSize.height();
            QRect r = a.design;
            if (a.edges & Qt::RightEdge) {
                if (a.edges & Qt::LeftEdge)
                    r.setWidth(a.design.width() + dw);
                else
                    r.moveLeft(a.design.left() + dw);
            }
            if (a.edges & Qt::BottomEdge) {
                if (a.edges & Qt::TopEdge)
                    r.setHeight(a.design.height() + dh);
                else
                    r.moveTop(a.design.top() + dh);
            }
            // Shrinking the parent below its anchoring size can drive a stretched width or height
            // negative; clamping both to zero keeps the rectangle valid.
            r.setSize(r.size().expandedTo(QSize(0, 0)));
            a.child->setGeometry(r);
        }
    }

    QList<Anchor> m_anchors;
};

} // namespace

void anchorToParent(QWidget *child, Qt::Edges edges)
{
    QWidget *parent = child->parentWidget();
    // With neither horizontal edge given, the child keeps its design x position; with only the
    // right edge given, it moves along with that edge.
    if (!(edges & Qt::RightEdge))
        edges |= Qt::LeftEdge;
    if (!(edges & Qt::BottomEdge))
        edges |= Qt::TopEdge;
    AnchorKeeper::of(parent)->add({child, edges, child->geometry(), parent->size()});
}
