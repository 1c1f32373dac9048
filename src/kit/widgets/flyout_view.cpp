/*
 * Builds a flyout's content from nested layouts: the picture label on top, then a row with the
 * texts on the left and the close button on the right. The unscaled pixmap stays in m_image, and
 * resizeEvent has updateImage render a new copy from it for the current width, so repeated
 * resizing does not degrade the picture. The close button only emits closed(); hiding or closing
 * anything is left to whoever is connected.
 */
#include "kit/widgets/flyout_view.h"

#include "kit/fluent_font.h"
#include "kit/style_sheet_manager.h"
#include "kit/widgets/transparent_tool_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

FlyoutView::FlyoutView(const QString &title, const QString &content, const QPixmap &image, bool isClosable,
                       QWidget *parent)
    : QWidget(parent),
      m_layout(new QVBoxLayout(this)),
      m_viewLayout(new QHBoxLayout),
      m_widgetLayout(new QVBoxLayout),
      m_titleLabel(new QLabel(title, this)),
      m_contentLabel(new QLabel(content, this)),
      m_imageLabel(new QLabel(this)),
      m_closeButton(new TransparentToolButton(FluentIcon::Dismiss, this)),
      m_image(image)
{
    m_titleLabel->setFont(FluentFont::font(FluentFont::Style::BodyStrong));
    m_contentLabel->setFont(FluentFont::font(FluentFont::Style::Body));
    m_contentLabel->setWordWrap(true);
    const QString labelStyle = u"QLabel { color: @TextFillColorPrimary; background: transparent; }"_s;
    setThemedStyleSheet(m_titleLabel, labelStyle);
    setThemedStyleSheet(m_contentLabel, labelStyle);
    // Empty parts are hidden so that they take no room in the layout. This is decided once, here:
    // giving titleLabel() a text later does not show a label that started out hidden.
    m_titleLabel->setVisible(!title.isEmpty());
    m_contentLabel->setVisible(!content.isEmpty());
    m_closeButton->setFixedSize(32, 32);
    m_closeButton->setIconSize(QSize(12, 12));
    m_closeButton->setToolTip(u"关闭"_s);
    m_closeButton->setVisible(isClosable);
    m_imageLabel->setVisible(!image.isNull());
    m_imageLabel->setAlignment(Qt::AlignCenter);

    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_imageLabel);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    texts->addWidget(m_titleLabel);
    texts->addWidget(m_contentLabel);
    texts->addLayout(m_widgetLayout);
    m_widgetLayout->setContentsMargins(0, 8, 0, 0);
    m_widgetLayout->setSpacing(8);
    m_viewLayout->setContentsMargins(16, 15, isClosable ? 8 : 16, 17);
    m_viewLayout->setSpacing(8);
    m_viewLayout->addLayout(texts, 1);
    m_viewLayout->addWidget(m_closeButton, 0, Qt::AlignTop | Qt::AlignRight);
    m_layout->addLayout(m_viewLayout);
    connect(m_closeButton, &QAbstractButton::clicked, this, &FlyoutView::closed);
}

void FlyoutView::addWidget(QWidget *widget, int stretch, Qt::Alignment alignment)
{
    // The layout makes widget a child of this view, which then owns it.
    m_widgetLayout->addWidget(widget, stretch, alignment);
}

void FlyoutView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateImage();
}

void FlyoutView::updateImage()
{
    if (m_image.isNull())
        return;
    // The picture fills the view's width, its top corners following the flyout's.
    const qreal ratio = devicePixelRatioF();
    const int w = width();
    // Height from the picture's own proportions: a 400x200 pixmap in a 300 px wide view gets 150.
    const int h = m_image.height() * w / qMax(1, m_image.width());
    // Scaled in device pixels: at a ratio of 1.5 those 300x150 become 450x225, which keeps the
    // picture sharp.
    QPixmap scaled = m_image.scaled(QSize(w, h) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    // Round the top corners so the picture follows the flyout's 8 px panel (less its 1 px border).
    QPixmap rounded(scaled.size());
    rounded.setDevicePixelRatio(ratio);
    rounded.fill(Qt::transparent);
    {
        // The inner block ends the painter before rounded is copied and handed to the label.
        QPainter painter(&rounded);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        // The clip reaches 16 px below the picture, which puts its lower rounded corners out of
        // sight, so only the top ones are cut.
        clip.addRoundedRect(QRectF(0, 0, w, h + 16), 7, 7);
        painter.setClipPath(clip);
        painter.drawPixmap(0, 0, scaled);
    }
    scaled = rounded;
    m_imageLabel->setFixedHeight(h);
    m_imageLabel->setPixmap(scaled);
    // Labels and views not shown yet do not pass a new height on by themselves.
    m_layout->invalidate();
    updateGeometry();
}
