#pragma once

#include <QList>
#include <QObject>
#include <QTest>
#include <QVariant>

// Records a signal's arguments in the thread the spy lives in (the test thread), however
// the sender's thread emits: every emission arrives queued, so nothing here is touched by
// another thread. Use it instead of QSignalSpy for objects that emit from their own threads.
class QueuedSpy : public QObject
{
public:
    template <typename Sender, typename Signal>
    QueuedSpy(const Sender *sender, Signal signal)
    {
        connect(
            sender, signal, this, [this](const auto &...arguments) { m_calls.append(QVariantList{QVariant::fromValue(arguments)...}); },
            Qt::QueuedConnection);
    }

    // True when a new emission arrived within the time.
    bool wait(int timeoutMs = 5000)
    {
        const qsizetype before = m_calls.size();
        return QTest::qWaitFor([&] { return m_calls.size() > before; }, timeoutMs);
    }
    // True when at least count emissions arrived within the time.
    bool waitFor(qsizetype count, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return m_calls.size() >= count; }, timeoutMs);
    }

    qsizetype size() const { return m_calls.size(); }
    bool isEmpty() const { return m_calls.isEmpty(); }
    const QVariantList &first() const { return m_calls.first(); }
    const QVariantList &last() const { return m_calls.last(); }
    const QVariantList &at(qsizetype i) const { return m_calls.at(i); }
    QList<QVariantList>::const_iterator begin() const { return m_calls.cbegin(); }
    QList<QVariantList>::const_iterator end() const { return m_calls.cend(); }

private:
    QList<QVariantList> m_calls;
};
