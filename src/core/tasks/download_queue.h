#pragma once

#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <utility>

// At most `limit` tasks download at once (0: no limit); the others wait their turn and
// start in the order they asked, as places come free. Tasks are known by a key (their
// card). GUI thread only.
class DownloadQueue : public QObject
{
    Q_OBJECT

public:
    explicit DownloadQueue(QObject *parent = nullptr);

    // A raised limit starts waiting tasks at once; a lowered one stops nobody.
    void setLimit(int limit);
    int limit() const { return m_limit; }

    using Start = std::function<void()>;
    // key wants to download. With room, start runs now and key counts as downloading until
    // finish(key); else key waits and start runs when its turn comes. True when started now.
    bool request(const void *key, Start start);
    // key downloads or waits no more: its place goes to the next in line.
    void finish(const void *key);

    bool isWaiting(const void *key) const;
    bool isDownloading(const void *key) const { return m_downloading.contains(key); }
    int waitingCount() const { return int(m_waiting.size()); }
    int downloadingCount() const { return int(m_downloading.size()); }

    // Starts nobody from now on: the program is quitting.
    void close();

private:
    bool hasRoom() const;
    void startNext();

    int m_limit = 0;
    bool m_closed = false;
    QSet<const void *> m_downloading;
    QList<std::pair<const void *, Start>> m_waiting;
};
