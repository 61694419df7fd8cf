#include "ui/widget_kit.h"

#include "ui/fonts.h"
#include "ui/window_translator.h"

#include <QAction>
#include <QGroupBox>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

namespace widget_kit
{

namespace
{

// A frame whose title sits on its top line, over the page's white, as in the pages' design;
// the style's own group box puts the title above the frame, so that a frame of the design's
// height loses its top rows.
class TitledFrame : public QGroupBox
{
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFontMetrics metrics(font());
        const QRect caption(8, 0, metrics.horizontalAdvance(title()), metrics.height());
        p.setPen(QColor(0xc8, 0xc8, 0xc8));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, caption.center().y() + 0.5, -0.5, -0.5), 4,
                          4);
        p.fillRect(caption, Qt::white);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, title());
    }
};

} // namespace

QFont designFont(int points, bool bold)
{
    return uiFont(QStringLiteral("Segoe UI"), points, bold);
}

QLabel *label(QWidget *parent, const char *name, const QString &text, const QFont &font)
{
    auto *l = named(new QLabel(text, parent), name);
    l->setFont(font);
    return l;
}

QPushButton *actionButton(QWidget *parent, QAction *action, const QSize &minimum,
                          const QString &ownCaption)
{
    auto *b = new QPushButton(parent);
    // The design's size at least; a longer caption widens the button, extra room does not.
    b->setMinimumSize(minimum);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    b->setIconSize({16, 16});
    auto sync = [b, action, ownCaption] {
        b->setText(ownCaption.isEmpty() ? action->text() : b->text());
        b->setIcon(action->icon());
        b->setEnabled(action->isEnabled());
        if (action->toolTip() != action->text())
            b->setToolTip(action->toolTip());
    };
    if (!ownCaption.isEmpty())
        b->setText(ownCaption);
    else
        excludeFromTranslation(b); // the caption is the action's, translated there
    sync();
    QObject::connect(action, &QAction::changed, b, sync);
    QObject::connect(b, &QPushButton::clicked, action, &QAction::trigger);
    return b;
}

QGroupBox *frame(QWidget *parent, const QString &title, const QSize &minimum)
{
    auto *g = new TitledFrame(title, parent);
    g->setMinimumSize(minimum);
    g->setFont(designFont(12, true));
    return g;
}

QRadioButton *radio(QGroupBox *group, const char *name, const QString &text)
{
    auto *r = named(new QRadioButton(text, group), name);
    r->setFont(designFont(10));
    group->layout()->addWidget(r);
    return r;
}

void keepPlaceWhenHidden(QWidget *widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    setProperty("tkElidesOnPurpose", true);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect area = contentsRect();
    p.drawText(area, int(alignment()),
               fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

} // namespace widget_kit
