/*
 * A push button that hands its stored address to the desktop's URL handler on a click, reading
 * m_url only then, so setUrl takes effect from the next click.
 */
#include "kit/widgets/hyperlink_button.h"

#include <QDesktopServices>

HyperlinkButton::HyperlinkButton(QWidget *parent) : PushButton(parent)
{
    setKind(ButtonKind::Hyperlink);
    setCursor(Qt::PointingHandCursor);
    connectSignalToSlot();
}

HyperlinkButton::HyperlinkButton(const QUrl &url, const QString &text, QWidget *parent)
    : PushButton(text, parent),
      m_url(url)
{
    setKind(ButtonKind::Hyperlink);
    setCursor(Qt::PointingHandCursor);
    connectSignalToSlot();
}

void HyperlinkButton::connectSignalToSlot()
{
    connect(this, &QAbstractButton::clicked, this, &HyperlinkButton::onClicked);
}

void HyperlinkButton::onClicked()
{
    // A default-constructed QUrl fails this test, so such a button does nothing.
    if (m_url.isValid() && !m_url.isEmpty())
        QDesktopServices::openUrl(m_url);
}
