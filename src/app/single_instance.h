// One running copy per program file. Copies are told apart by the full path of their
// program file without regard to case, so copies installed in two folders run side by
// side. Per user, the first copy holds a lock file and listens on a local socket, both
// named by a hash of that path in the user's runtime folder.
//
// A starting copy:
//   1. tries the lock (a lock left by a crashed copy is taken over: its process is gone);
//   2. got it: removes a socket the crashed copy may have left, listens (at once, or when
//      the caller says, for example once its window is on screen), and is the first;
//   3. else asks the first copy over the socket to raise its window ("raise\n"; a few
//      tries for up to kConnectTimeoutMs while that copy may still be starting) and is not
//      the first, whatever the answer: it must then end with exit code 0 at once.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLockFile;

class SingleInstance : public QObject
{
    Q_OBJECT

public:
    static constexpr int kConnectTimeoutMs = 2000;

    // programPath: the running program's file (QCoreApplication::applicationFilePath()).
    explicit SingleInstance(const QString &programPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Listen { Now, Later };
    // True when this is the first copy (it then listens for raise requests: at once, or
    // with Later once listen() is called); false when another copy runs, which has been
    // asked to raise itself. A copy started meanwhile keeps asking for kConnectTimeoutMs.
    bool claim(Listen when = Listen::Now);
    // Listens for raise requests; once only, and only after a successful claim.
    void listen();

    // The name both copies derive from the program path (exposed for tests).
    QString key() const { return m_key; }

Q_SIGNALS:
    // A second copy was started: bring the main window to the front, restoring it when
    // minimised.
    void raiseRequested();

private:
    void askFirstCopyToRaise();

    QString m_key;
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QObject> m_server;
};
