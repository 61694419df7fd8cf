// Where the network library cannot be loaded, every call fails as without a connection:
// nothing listens or connects, and a GET ends with the reason once the event loop runs,
// once, and not at all when it was ended before.
#include "app/network_access.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

const QString kReason = QStringLiteral("no network library here");

TEST(UnavailableNetworkAccess, NothingListensOrConnects)
{
    const std::unique_ptr<NetworkAccess> access = unavailableNetworkAccess(kReason);
    const QTemporaryDir dir;
    QString error;
    EXPECT_EQ(access->listenLocal(dir.filePath("socket"), {}, &error), nullptr);
    EXPECT_EQ(error, kReason);
    EXPECT_EQ(access->connectLocal(dir.filePath("socket"), 10), nullptr);
    EXPECT_FALSE(access->internetAvailable());
}

TEST(UnavailableNetworkAccess, GetEndsOnceWithTheReason_UnlessEndedBefore)
{
    const std::unique_ptr<NetworkAccess> access = unavailableNetworkAccess(kReason);
    int ends = 0;
    HttpAnswer last;
    HttpGetEvents events;
    events.finished = [&](const HttpAnswer &answer) {
        ++ends;
        last = answer;
    };
    const QUrl url(QStringLiteral("https://download.example/tkmobil.ver"));
    const std::unique_ptr<HttpGet> running = access->get(url, "agent", 1000, events);
    std::unique_ptr<HttpGet> stopped = access->get(url, "agent", 1000, events);
    EXPECT_EQ(ends, 0) << "no event while get() runs";
    stopped.reset();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(last.status, 0);
    EXPECT_EQ(last.failure, kReason);
    EXPECT_TRUE(last.redirectTarget.isEmpty());
}

} // namespace
