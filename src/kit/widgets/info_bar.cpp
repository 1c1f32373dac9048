/*
 * A notification bar that lays out its texts and extra widgets but paints its background and
 * severity icon itself. The constructor builds the contents; the first show then sizes the bar,
 * registers it with InfoBarManager for placement and starts the duration timer. The timer leads to
 * fadeOut, and both that and the close button end in close(), so closeEvent is where the bar
 * leaves its stack and emits closed(). WA_DeleteOnClose then deletes the bar, so callers must not
 * use a plain pointer to it after that.
 */
#include "kit/widgets/info_bar.h"

#include "kit/fluent_colors.h"
#include "kit/fluent_font.h"
#include "kit/style_sheet_manager.h"
#include "kit/theme.h"
#include "kit/widgets/info_bar_manager.h"
#include "kit/widgets/transparent_tool_button.h"

#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

using namespace Qt::StringLiterals;

namespace {

// The four enumerators all return inside the switch; the plain grey after it, picked by theme,
// serves only a value outside them.
QColor severityBackground(InfoBarIcon icon)
{
    const bool dark = isDarkTheme();
    switch (icon) {
    case InfoBarIcon::Information:
        return FluentColors::color(FluentColor::SystemFillColorAttentionBackground);
    case InfoBarIcon::Success:
        return FluentColors::color(FluentColor::SystemFillColorSuccessBackground);
    case InfoBarIcon::Warning:
        return FluentColors::color(FluentColor::SystemFillColorCautionBackground);
    case InfoBarIcon::Error:
        return FluentColors::color(FluentColor::SystemFillColorCriticalBackground);
    }
    return dark ? QColor(0x2b, 0x2b, 0x2b) : QColor(0xfb, 0xfb, 0xfb);
}

QColor severityColor(InfoBarIcon icon)
{
    switch (icon) {
    case InfoBarIcon::Information:
        return FluentColors::color(FluentColor::SystemFillColorAttention);
    case InfoBarIcon::Success:
        return FluentColors::color(FluentColor::SystemFillColorSuccess);
    case InfoBarIcon::Warning:
        return FluentColors::color(FluentColor::SystemFillColorCaution);
    case InfoBarIcon::Error:
        return FluentColors::color(FluentColor::SystemFillColorCritical);
    }
    return {};
}

// The 16 px severity disc with its symbol, drawn as vectors so no icon font is needed.
void drawSeverityIcon(QPainter *painter, InfoBarIcon icon, const QRectF &box)
{
    // Pen and brush change below, so the painter's state is saved here and handed back as it was.
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(severityColor(icon));
    painter->drawEllipse(box);
    const QColor glyph = FluentColors::color(FluentColor::TextFillColorInverse);
    QPen pen(glyph, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // The offsets below are fixed pixels about the centre, sized for a 16 px box; they do not
    // scale with it.
    const QPointF c = box.center();
    switch (icon) {
    case InfoBarIcon::Information:
        painter->drawLine(QPointF(c.x(), c.y() - 0.5), QPointF(c.x(), c.y() + 3.5));
        painter->setPen(Qt::NoPen);
        painter->setBrush(glyph);
        painter->drawEllipse(QPointF(c.x(), c.y() - 3.2), 1.0, 1.0);
        break;
    case InfoBarIcon::Success: {
        QPainterPath tick;
        tick.moveTo(c.x() - 3.5, c.y() + 0.2);
        tick.lineTo(c.x() - 1.0, c.y() + 2.7);
        tick.lineTo(c.x() + 3.7, c.y() - 2.2);
        painter->drawPath(tick);
        break;
    }
    case InfoBarIcon::Warning:
        painter->drawLine(QPointF(c.x(), c.y() - 3.8), QPointF(c.x(), c.y() + 0.8));
        // The dot is filled without an outline, because the 1.5 px pen would make it wider.
        painter->setPen(Qt::NoPen);
        painter->setBrush(glyph);
        painter->drawEllipse(QPointF(c.x(), c.y() + 3.4), 1.0, 1.0);
        break;
    case InfoBarIcon::Error:
        painter->drawLine(QPointF(c.x() - 2.8, c.y() - 2.8), QPointF(c.x() + 2.8, c.y() + 2.8));
        painter->drawLine(QPointF(c.x() + 2.8, c.y() - 2.8), QPointF(c.x() - 2.8, c.y() + 2.8));
        break;
    }
    painter->restore();
}

} // namespace

// Default is replaced by the manager's defaultPosition here, so position() reports the place
// actually used.
InfoBar::InfoBar(InfoBarIcon icon, const QString &title, const QString &content, Qt::Orientation orientation,
                 bool isClosable, int duration, InfoBarPosition position, QWidget *parent)
    : QFrame(parent),
      m_icon(icon),
      m_title(title),
      m_content(content),
      m_orientation(orientation),
      m_closable(isClosable),
      m_duration(duration),
      m_position(position == InfoBarPosition::Default ? InfoBarManager::defaultPosition : position),
      m_titleLabel(new QLabel(this)),
      m_contentLabel(new QLabel(this)),
      m_closeButton(new TransparentToolButton(FluentIcon::Dismiss, this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setUpLayout();
    m_durationTimer.setSingleShot(true);
    StyleSheetManager::repaintOnStyleChange(this);
    connectSignalToSlot();
}

void InfoBar::setUpLayout()
{
    m_titleLabel->setFont(FluentFont::font(FluentFont::Style::BodyStrong));
    m_contentLabel->setFont(FluentFont::font(FluentFont::Style::Body));
    const QString labelStyle = u"QLabel { color: @TextFillColorPrimary; background: transparent; }"_s;
    setThemedStyleSheet(m_titleLabel, labelStyle);
    setThemedStyleSheet(m_contentLabel, labelStyle);
    m_titleLabel->setText(m_title);
    m_titleLabel->setVisible(!m_title.isEmpty());
    // The limit applies to the text alone; title, icon and margins come on top.
    const int maxWidth = m_orientation == Qt::Horizontal ? 560 : 420;
    // Wrapping measures with the label's font, so setFont has to run first. m_content keeps the
    // unwrapped text.
    m_contentLabel->setText(wrapText(m_content, QFontMetrics(m_contentLabel->font()), maxWidth));
    m_contentLabel->setVisible(!m_content.isEmpty());
    m_contentLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_closeButton->setFixedSize(38, 38);
    m_closeButton->setIconSize(QSize(12, 12));
    m_closeButton->setToolTip(u"关闭"_s);
    m_closeButton->setVisible(m_closable);

    // Icon (16) with its margins 16 and 14 sits left of the texts; it is painted.
    auto *row = new QHBoxLayout(this);
    // The 46 px on the left leave room for the icon that paintEvent draws at (16, 16); change both
    // together.
    row->setContentsMargins(16 + 16 + 14, 0, m_closable ? 5 : 16, 0);
    row->setSpacing(0);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 14, 0, 14);
    texts->setSpacing(0);
    if (m_orientation == Qt::Horizontal) {
        m_textLayout = new QHBoxLayout;
        m_textLayout->setSpacing(12);
        m_textLayout->addWidget(m_titleLabel, 0, Qt::AlignTop);
        m_textLayout->addWidget(m_contentLabel, 0, Qt::AlignTop);
    } else {
        m_textLayout = new QVBoxLayout;
        m_textLayout->setSpacing(4);
        m_textLayout->addWidget(m_titleLabel);
        m_textLayout->addWidget(m_contentLabel);
    }
    texts->addLayout(m_textLayout);
    // Extra widgets follow the bar's direction: beside the texts in a row, below them in a stack.
    m_widgetLayout = m_orientation == Qt::Horizontal ? static_cast<QBoxLayout *>(new QHBoxLayout)
                                                     : static_cast<QBoxLayout *>(new QVBoxLayout);
    m_widgetLayout->setSpacing(8);
    m_textLayout->addLayout(m_widgetLayout);
    row->addLayout(texts);
    row->addStretch(1);
    row->addSpacing(16);
    auto *closeColumn = new QVBoxLayout;
    closeColumn->setContentsMargins(0, 5, 0, 5);
    closeColumn->addWidget(m_closeButton, 0, Qt::AlignTop);
    closeColumn->addStretch(1);
    row->addLayout(closeColumn);
    // 48 px holds the 38 px close button with 5 px above and below, and the 16 px icon with 16 px
    // on either side.
    setMinimumHeight(48);
    adjustSize();
}

void InfoBar::connectSignalToSlot()
{
    connect(m_closeButton, &QAbstractButton::clicked, this, &QWidget::close);
    connect(&m_durationTimer, &QTimer::timeout, this, &InfoBar::fadeOut);
}

InfoBar *InfoBar::create(InfoBarIcon icon, const QString &title, const QString &content, Qt::Orientation orientation,
                         bool isClosable, int duration, InfoBarPosition position, QWidget *parent)
{
    auto *bar = new InfoBar(icon, title, content, orientation, isClosable, duration, position, parent);
    bar->show();
    return bar;
}

InfoBar *InfoBar::info(const QString &title, const QString &content, Qt::Orientation orientation, bool isClosable,
                       int duration, InfoBarPosition position, QWidget *parent)
{
    return create(InfoBarIcon::Information, title, content, orientation, isClosable, duration, position, parent);
}

InfoBar *InfoBar::success(const QString &title, const QString &content, Qt::Orientation orientation, bool isClosable,
                          int duration, InfoBarPosition position, QWidget *parent)
{
    return create(InfoBarIcon::Success, title, content, orientation, isClosable, duration, position, parent);
}

InfoBar *InfoBar::warning(const QString &title, const QString &content, Qt::Orientation orientation, bool isClosable,
                          int duration, InfoBarPosition position, QWidget *parent)
{
    return create(InfoBarIcon::Warning, title, content, orientation, isClosable, duration, position, parent);
}

InfoBar *InfoBar::error(const QString &title, const QString &content, Qt::Orientation orientation, bool isClosable,
                        int duration, InfoBarPosition position, QWidget *parent)
{
    return create(InfoBarIcon::Error, title, content, orientation, isClosable, duration, position, parent);
}

void InfoBar::addWidget(QWidget *widget)
{
    m_widgetLayout->addWidget(widget);
    adjustSize();
}

// Greedy wrapping, one character at a time: each is added while the line still fits, otherwise the
// line is cut and its rest starts the next one. Line breaks already in text are kept, and an empty
// paragraph gives an empty line.
QString InfoBar::wrapText(const QString &text, const QFontMetrics &metrics, int maxWidth)
{
    // Latin words stay whole; Chinese text may break between any two characters.
    const auto inWord = [](QChar c) { return c.unicode() < 0x2e80 && !c.isSpace(); };
    QStringList lines;
    for (const QString &paragraph : text.split(u'\n')) {
        QString line;
        for (const QChar ch : paragraph) {
            if (line.isEmpty() && ch.isSpace())
                continue;
            const QString candidate = line + ch;
            // An empty line takes its first character even if that alone is too wide, which also
            // keeps line.back() below valid.
            if (metrics.horizontalAdvance(candidate) <= maxWidth || line.isEmpty()) {
                line = candidate;
                continue;
            }
            qsizetype cut = line.size();
            // Overflow inside a word: step back to where the word began. With room for "hello wo",
            // the next "r" moves cut to 6, so "hello" is stored and the line goes on as "wor".
            if (inWord(ch) && inWord(line.back())) {
                cut = line.size() - 1;
                while (cut > 0 && inWord(line.at(cut - 1)))
                    --cut;
                // The word fills the whole line, so it is broken right here.
                if (cut == 0)
                    cut = line.size();
            }
            lines << line.left(cut).trimmed();
            line = QString(line.mid(cut) + ch).trimmed();
        }
        lines << line;
    }
    return lines.join(u'\n');
}

void InfoBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1 px outline falls on whole pixels inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Translucent severity fills sit on the card colour so the bar stays legible over any content.
    painter.setPen(Qt::NoPen);
    painter.setBrush(FluentColors::color(FluentColor::SolidBackgroundFillColorTertiary));
    painter.drawRoundedRect(box, 4, 4);
    painter.setBrush(severityBackground(m_icon));
    painter.setPen(QPen(FluentColors::color(FluentColor::CardStrokeColorDefault), 1));
    painter.drawRoundedRect(box, 4, 4);
    drawSeverityIcon(&painter, m_icon, QRectF(16, 16, 16, 16));
}

void InfoBar::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // Placement and timer belong to the first show; hiding and showing the bar again neither
    // places it anew nor restarts the countdown.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The manager places the bar by its size, which therefore has to be settled before add().
    adjustSize();
    if (m_position != InfoBarPosition::None && parentWidget())
        InfoBarManager::instance().add(this);
    // 0 starts the fade as soon as the event loop runs; a negative value starts no timer.
    if (m_duration >= 0)
        m_durationTimer.start(m_duration);
}

// Reached from the timer or a direct call; m_fading drops repeated calls so that only one fade
// runs. The bar keeps its place in the stack during those 200 ms, since the removal happens in
// closeEvent.
void InfoBar::fadeOut()
{
    if (m_fading)
        return;
    m_fading = true;
    m_durationTimer.stop();
    auto *effect = new QGraphicsOpacityEffect(this);
    // The bar takes ownership of the effect, and the animation is its child, so both go with it.
    setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", this);
    animation->setDuration(200);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    connect(animation, &QPropertyAnimation::finished, this, &QWidget::close);
    animation->start();
}

void InfoBar::closeEvent(QCloseEvent *event)
{
    m_durationTimer.stop();
    // Leaving the stack first means that slots connected to closed() find the manager already
    // without this bar.
    InfoBarManager::instance().remove(this);
    // close() can be called again before the deferred deletion happens; closed() is still sent
    // only once.
    if (!m_closedEmitted) {
        m_closedEmitted = true;
        Q_EMIT closed();
    }
    QFrame::closeEvent(event);
}
