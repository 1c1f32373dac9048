#pragma once

#include <QProgressBar>

class QVariantAnimation;

// A thin Fluent progress bar: a 1 px track with a 3 px accent indicator
// (radius 1.5); values 0 to 100 unless the range is changed. Paused and error
// states turn the indicator to the caution or critical colour.
class ProgressBar : public QProgressBar
{
    Q_OBJECT

public:
    explicit ProgressBar(QWidget *parent = nullptr);

    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    void setError(bool error);
    bool isError() const { return m_error; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_paused = false;
    bool m_error = false;
};
