#pragma once

#include <QList>
#include <QObject>
#include <QTest>
#include <QVariant>

#include <type_traits>

// The QPrivateSignal tag of a class's private signals names itself, as every class does.
template<typename T, typename = void>
inline constexpr bool isPrivateSignalTag = false;
template<typename T>
inline constexpr bool isPrivateSignalTag<T, std::enable_if_t<std::is_class_v<class T::QPrivateSignal>>> = true;

// Records a signal's arguments in the thread the spy lives in (the test thread), whatever
// thread emits: an emission from another thread arrives queued, so nothing here is touched
// by another thread. Use it instead of QSignalSpy for objects that emit from their own threads.
class QueuedSpy : public QObject
{
public:
    template<typename Sender, typename Signal>
    QueuedSpy(const Sender *sender, Signal signal)
    {
        // Not callable with a private signal's tag, so Qt leaves that argument out: queued, it
        // hands the tag over as a null pointer, which no reference may bind to.
        connect(
            sender, signal, this,
            [this]<typename... Arguments>(const Arguments &...arguments) requires(
                !(isPrivateSignalTag<Arguments> || ...)) {
                m_calls.append(QVariantList{QVariant::fromValue(arguments)...});
            },
            Qt::AutoConnection);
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
