/*
 * Stacks a header card over a view of rows and shows or hides the view by changing its own fixed
 * height. Header clicks arrive through the event filter and chevron clicks through a signal, and
 * both end in setExpand. From there the height goes through applyHeight, either from the
 * animation's values or directly. m_shownViewHeight holds the part of the view now showing and is
 * the common base for sizing and painting. Rows are watched too, so that a row that resizes,
 * appears or disappears updates the layout.
 */
#include "kit/widgets/expand_group_setting_card.h"

#include "kit/fluent_colors.h"
#include "kit/style_sheet_manager.h"
#include "kit/widgets/body_label.h"
#include "kit/widgets/caption_label.h"
#include "kit/widgets/setting_card.h"
#include "kit/widgets/transparent_tool_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
// Used both as the spacing reserved above a row and as the thickness painted there, so the two
// cannot drift apart.
constexpr int divider = 1;
} // namespace

ExpandGroupSettingCard::ExpandGroupSettingCard(FluentIcon icon, const QString &title, const QString &content,
                                               QWidget *parent)
    : QFrame(parent),
      m_card(new SettingCard(icon, title, content, this)),
      m_expandButton(new TransparentToolButton(FluentIcon::ChevronDown, this)),
      m_view(new QWidget(this)),
      m_viewLayout(new QVBoxLayout(m_view)),
      m_animation(new QVariantAnimation(this))
{
    // paintEvent draws one fill and outline around header and rows together, so the header must
    // not draw its own.
    m_card->setBackgroundVisible(false);
    m_card->installEventFilter(this);
    m_expandButton->setFixedSize(32, 32);
    m_expandButton->setIconSize(QSize(12, 12));
    m_card->hBoxLayout()->setContentsMargins(16, 0, 8, 0);
    m_card->addWidget(m_expandButton);
    m_viewLayout->setContentsMargins(0, 0, 0, 0);
    m_viewLayout->setSpacing(0);
    m_view->hide();
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // These control points give a fast start that slows towards the end.
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0, 1), QPointF(1, 1));
    m_animation->setEasingCurve(curve);
    m_animation->setDuration(250);
    StyleSheetManager::repaintOnStyleChange(this);
    applyHeight(0);
    connectSignalToSlot();
}

void ExpandGroupSettingCard::connectSignalToSlot()
{
    connect(m_expandButton, &QAbstractButton::clicked, this, &ExpandGroupSettingCard::toggleExpand);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { applyHeight(value.toInt()); });
    // On a collapse the view is hidden only here, so its rows stay visible while the card shrinks.
    // The check on m_expanded protects a view that has been expanded again.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (!m_expanded)
            m_view->hide();
    });
}

void ExpandGroupSettingCard::addHeaderWidget(QWidget *widget)
{
    QHBoxLayout *layout = m_card->hBoxLayout();
    layout->insertWidget(layout->indexOf(m_expandButton), widget, 0, Qt::AlignVCenter);
    // The index is looked up again because the insertion above moved the chevron by one. Later
    // controls land to the right of earlier ones, each followed by its 16 px gap.
    layout->insertSpacing(layout->indexOf(m_expandButton), 16);
}

void ExpandGroupSettingCard::addGroupWidget(QWidget *widget)
{
    // Each row sits below a 1 px divider painted by the card.
    m_viewLayout->addSpacing(divider);
    // The spacer just added and this widget form a pair in the layout; removeGroupWidget relies on
    // the spacer sitting directly before its row.
    widget->setParent(m_view);
    m_viewLayout->addWidget(widget);
    m_rows.append(widget);
    widget->installEventFilter(this);
    layoutView();
}

QWidget *ExpandGroupSettingCard::addGroup(const QString &title, const QString &content, QWidget *widget)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(48, 12, 48, 12);
    layout->setSpacing(0);
    auto *text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(0);
    text->addWidget(new BodyLabel(title, row));
    if (!content.isEmpty()) {
        auto *contentLabel = new CaptionLabel(content, row);
        contentLabel->setColorToken(FluentColor::TextFillColorSecondary);
        text->addWidget(contentLabel);
    }
    layout->addLayout(text, 1);
    if (widget)
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    row->setMinimumHeight(content.isEmpty() ? 48 : 64);
    addGroupWidget(row);
    return row;
}

// Undoes addGroupWidget and ignores a widget that is not a row. The widget is not deleted: it ends
// up without a parent, so the caller has to take care of it.
void ExpandGroupSettingCard::removeGroupWidget(QWidget *widget)
{
    const qsizetype index = m_rows.indexOf(widget);
    if (index < 0)
        return;
    m_rows.removeAt(index);
    const int layoutIndex = m_viewLayout->indexOf(widget);
    m_viewLayout->removeWidget(widget);
    // The second row sits at layout index 3 with its divider spacer at 2. Removing the row leaves
    // that index in place, and takeAt hands over the spacer, which must be deleted here.
    if (QLayoutItem *spacer = m_viewLayout->takeAt(layoutIndex - 1))
        delete spacer;
    widget->removeEventFilter(this);
    widget->setParent(nullptr);
    layoutView();
}

int ExpandGroupSettingCard::viewHeight() const
{
    return m_viewLayout->sizeHint().height();
}

QSize ExpandGroupSettingCard::sizeHint() const
{
    return {m_card->sizeHint().width(), m_card->height() + m_shownViewHeight};
}

// The fixed height makes the parent's layout follow each step: a 70 px header with 50 px of the
// view showing gives 120.
void ExpandGroupSettingCard::applyHeight(int viewVisible)
{
    m_shownViewHeight = viewVisible;
    setFixedHeight(m_card->height() + viewVisible);
    update();
}

// The view gets its full height even when little of it shows; this widget's edge cuts it off, so
// rows are uncovered rather than squeezed. While an animation runs, the height is left to it.
void ExpandGroupSettingCard::layoutView()
{
    m_card->setGeometry(0, 0, width(), m_card->height());
    m_view->setGeometry(0, m_card->height(), width(), viewHeight());
    if (m_expanded && m_animation->state() != QAbstractAnimation::Running)
        applyHeight(viewHeight());
}

void ExpandGroupSettingCard::setExpand(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_expandButton->setFluentIcon(expanded ? FluentIcon::ChevronUp : FluentIcon::ChevronDown);
    layoutView();
    if (expanded)
        m_view->show();
    m_animation->stop();
    const int target = expanded ? viewHeight() : 0;
    if (isVisible() && style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, this) > 0) {
        // Starting from the height now shown lets a collapse that is reversed midway, say at 80 of
        // 200 px, grow on from 80 without a jump.
        m_animation->setStartValue(m_shownViewHeight);
        m_animation->setEndValue(target);
        m_animation->start();
    } else {
        // Hidden widgets and styles with animations turned off go straight to the final height;
        // finished does not fire on this path, so the view is hidden here.
        applyHeight(target);
        if (!expanded)
            m_view->hide();
    }
    // Sent as soon as the state flips, so receivers may run while the height is still moving.
    Q_EMIT expandChanged(expanded);
}

void ExpandGroupSettingCard::toggleExpand()
{
    setExpand(!m_expanded);
}

void ExpandGroupSettingCard::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Only places the children; layoutView could also change this widget's height from within its
    // own resize.
    m_card->setGeometry(0, 0, width(), m_card->height());
    m_view->setGeometry(0, m_card->height(), width(), viewHeight());
}

bool ExpandGroupSettingCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_card && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The widget that was pressed also receives a release outside it, so the position is
        // checked to let the user drag off and cancel.
        if (mouse->button() == Qt::LeftButton && m_card->rect().contains(mouse->position().toPoint()))
            toggleExpand();
    } else if (watched == m_card && event->type() == QEvent::Resize) {
        // A header that grows for its wrapped description pushes the view down.
        if (static_cast<QResizeEvent *>(event)->oldSize().height() != m_card->height()) {
            layoutView();
            // The total includes the header, so it is set again with the same visible part: with
            // 120 px showing, a header going from 70 to 90 takes the card from 190 to 210.
            applyHeight(m_shownViewHeight);
        }
    } else if (watched != m_card
               && (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        layoutView();
    }
    return QFrame::eventFilter(watched, event);
}

void ExpandGroupSettingCard::paintEvent(QPaintEvent *)
{
    using C = FluentColor;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(outer, 4, 4);

    painter.setPen(Qt::NoPen);
    painter.setClipPath(clip);
    const int headerHeight = m_card->height();
    painter.fillRect(QRectF(0, 0, width(), headerHeight), FluentColors::color(C::CardBackgroundFillColorDefault));
    if (m_shownViewHeight > 0) {
        painter.fillRect(QRectF(0, headerHeight, width(), height() - headerHeight),
                         FluentColors::color(C::CardBackgroundFillColorSecondary));
        // A divider above every row.
        const QColor line = FluentColors::color(C::CardStrokeColorDefault);
        for (QWidget *row : std::as_const(m_rows)) {
            if (row->isHidden())
                continue;
            // Row positions are relative to the view. With a 70 px header the first row lies at y
            // = 1 in the view, so its line is painted at 70, in the spacer above it.
            const int y = m_view->y() + row->y() - divider;
            painter.fillRect(QRectF(0, y, width(), divider), line);
        }
    }
    // Half of the outline's width lies outside the clip path and would be cut off if clipping
    // stayed on.
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(FluentColors::color(C::CardStrokeColorDefault), 1));
    painter.drawRoundedRect(outer, 4, 4);
}
