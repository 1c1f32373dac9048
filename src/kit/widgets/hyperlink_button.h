#pragma once

#include "kit/widgets/push_button.h"

#include <QUrl>

// A borderless button in the accent text colour that opens its address in the
// default browser when clicked (nothing for an empty address).
class HyperlinkButton : public PushButton
{
    Q_OBJECT

public:
    explicit HyperlinkButton(QWidget *parent = nullptr);
    HyperlinkButton(const QUrl &url, const QString &text, QWidget *parent = nullptr);

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }

private:
    void connectSignalToSlot();
    void onClicked();

    QUrl m_url;
};
