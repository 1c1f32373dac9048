/*
 * Shows icon, title and caption buttons, and applies their actions to window(), so it also works
 * inside a child widget such as a splash screen. From its first show it filters the events of that
 * window, which keeps the maximise button and the active look in step with changes made elsewhere.
 * A left press starts a move by the system, or sets up a manual one that the move and release
 * handlers carry on.
 */
#include "kit/window/title_bar.h"

#include "kit/fluent_font.h"
#include "kit/style_sheet_manager.h"
#include "kit/window/title_bar_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QWindow>

using namespace Qt::StringLiterals;

TitleBar::TitleBar(QWidget *parent)
    : QWidget(parent),
      m_iconLabel(new QLabel(this)),
      m_titleLabel(new QLabel(this)),
      m_minimizeButton(new TitleBarButton(TitleBarButton::Kind::Minimize, this)),
      m_maximizeButton(new TitleBarButton(TitleBarButton::Kind::Maximize, this)),
      m_closeButton(new TitleBarButton(TitleBarButton::Kind::Close, this))
{
    setFixedHeight(defaultHeight);
    setAttribute(Qt::WA_StyledBackground, false);
    auto *layout = new QHBoxLayout(this);
    // No right margin, so the close button reaches the window's corner.
    layout->setContentsMargins(16, 0, 0, 0);
    layout->setSpacing(0);
    m_iconLabel->setFixedSize(16, 16);
    m_iconLabel->hide();
    m_titleLabel->setFont(FluentFont::font(FluentFont::Style::Caption));
    setThemedStyleSheet(m_titleLabel, u"QLabel { color: @TextFillColorPrimary; background: transparent; }"_s);
    layout->addWidget(m_iconLabel, 0, Qt::AlignVCenter);
    // This gap stays when the icon is hidden: the title then starts at 32 px, and at 48 px with an
    // icon.
    layout->addSpacing(16);
    layout->addWidget(m_titleLabel, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    for (TitleBarButton *button : {m_minimizeButton, m_maximizeButton, m_closeButton})
        layout->addWidget(button, 0, Qt::AlignTop);
    m_minimizeButton->setToolTip(u"最小化"_s);
    m_maximizeButton->setToolTip(u"最大化"_s);
    m_closeButton->setToolTip(u"关闭"_s);
    connectSignalToSlot();
}

void TitleBar::connectSignalToSlot()
{
    connect(m_minimizeButton, &QAbstractButton::clicked, this, [this] { window()->showMinimized(); });
    connect(m_maximizeButton, &QAbstractButton::clicked, this, &TitleBar::onMaximizeButtonClicked);
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] { window()->close(); });
}

void TitleBar::setIcon(const QIcon &icon)
{
    m_icon = icon;
    const qreal ratio = devicePixelRatioF();
    // The pixmap is asked for at the screen's ratio, 24 device pixels for 16 at a scale of 1.5,
    // and then fitted to the fixed label so that it stays sharp.
    QPixmap pixmap = icon.pixmap(QSize(16, 16), ratio);
    m_iconLabel->setPixmap(pixmap);
    m_iconLabel->setScaledContents(true);
    m_iconLabel->setVisible(!icon.isNull());
}

void TitleBar::setTitle(const QString &title)
{
    m_titleLabel->setText(title);
}

QString TitleBar::title() const
{
    return m_titleLabel->text();
}

// A null icon stays hidden even when the caption is shown, so no empty label takes up room.
void TitleBar::setCaptionVisible(bool visible)
{
    m_iconLabel->setVisible(visible && !m_icon.isNull());
    m_titleLabel->setVisible(visible);
}

// Hiding the button also turns off the double click, which checks the button's visibility.
void TitleBar::setMaximizeEnabled(bool enabled)
{
    m_maximizeButton->setVisible(enabled);
}

// The top-level window may not be settled at construction and changes when the bar is reparented,
// so it is looked up on each show and the filter moves along with it.
void TitleBar::showEvent(QShowEvent *event)
{
    QWidget *top = window();
    if (top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        top->installEventFilter(this);
    }
    updateMaximizeButton();
    QWidget::showEvent(event);
}

bool TitleBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow) {
        // A change of state can come from the system as well as from the button. On activation the
        // whole bar is repainted, since the buttons draw a paler glyph in an inactive window.
        if (event->type() == QEvent::WindowStateChange)
            updateMaximizeButton();
        else if (event->type() == QEvent::ActivationChange)
            update();
    }
    return QWidget::eventFilter(watched, event);
}

void TitleBar::updateMaximizeButton()
{
    const bool maximized = window()->isMaximized();
    m_maximizeButton->setMaximized(maximized);
    m_maximizeButton->setToolTip(maximized ? u"向下还原"_s : u"最大化"_s);
    for (TitleBarButton *button : {m_minimizeButton, m_maximizeButton, m_closeButton})
        button->update();
}

void TitleBar::onMaximizeButtonClicked()
{
    QWidget *top = window();
    if (top->isMaximized())
        top->showNormal();
    else
        top->showMaximized();
}

void TitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    QWidget *top = window();
    // The system move keeps snapping and the maximised-drag behaviour; where the
    // platform refuses it (offscreen, some X11 window managers) we move by hand.
    m_manualDrag = !(top->windowHandle() && top->windowHandle()->startSystemMove());
    // Where the pointer sits inside the frame. Pressed at (500, 120) with the frame at (400, 100),
    // the offset is (100, 20); a move to (530, 140) then puts the window at (430, 120).
    m_dragOffset = event->globalPosition().toPoint() - top->frameGeometry().topLeft();
    event->accept();
}

void TitleBar::mouseMoveEvent(QMouseEvent *event)
{
    // A maximised window is not moved by hand, as that would shift it while it still counts as
    // maximised.
    if (m_manualDrag && (event->buttons() & Qt::LeftButton) && !window()->isMaximized())
        window()->move(event->globalPosition().toPoint() - m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

void TitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    m_manualDrag = false;
    QWidget::mouseReleaseEvent(event);
}

// Only the left button counts, and only while the maximise button is visible; a second double
// click restores the window.
void TitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_maximizeButton->isVisible())
        onMaximizeButtonClicked();
    QWidget::mouseDoubleClickEvent(event);
}
