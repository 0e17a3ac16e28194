#ifndef OSTREL_TESTS_COMPONENT_WORKSTATIONPROCESS_H
#define OSTREL_TESTS_COMPONENT_WORKSTATIONPROCESS_H

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// A running workstationchild (see workstationchild.cpp) and the lines it
// has told so far. Every wait is bounded; a workstation still running when
// this goes is asked to quit, and killed if it does not.
//
// Each one keeps its settings (the remembered name) in a folder of its own,
// as a workstation of its own would: processes of one account would share
// one settings file and queue on its lock.
class WorkstationProcess
{
public:
    WorkstationProcess(const QString &program, const QStringList &arguments)
        : m_process(std::make_unique<QProcess>())
    {
        m_process->setProcessChannelMode(QProcess::SeparateChannels);
        m_process->setReadChannel(QProcess::StandardOutput);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_settings.path());
        m_process->setProcessEnvironment(environment);
        m_process->start(program, arguments);
    }
    ~WorkstationProcess()
    {
        if (m_process->state() == QProcess::NotRunning)
            return;
        m_process->write("quit\n");
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(10000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    WorkstationProcess(const WorkstationProcess &) = delete;
    WorkstationProcess &operator=(const WorkstationProcess &) = delete;

    QProcess &process() { return *m_process; }
    qint64 pid() const { return m_process->processId(); }

    // Waits until a line told after the first `from` lines matches; returns
    // it (empty when none came within ms, or the process ended).
    QString waitFor(const std::function<bool(const QString &)> &matches, int ms, int from = 0)
    {
        const QDeadlineTimer deadline(ms);
        for (int i = from;; ++i) {
            while (i >= m_lines.size()) {
                if (!readLine(deadline))
                    return QString();
            }
            if (matches(m_lines.at(i))) {
                m_matched = i + 1;
                return m_lines.at(i);
            }
        }
    }
    // The first line after the last match that starts with prefix.
    QString waitForPrefix(const QString &prefix, int ms)
    {
        return waitFor([&](const QString &line) { return line.startsWith(prefix); }, ms, m_matched);
    }
    // Sends one command line on the workstation's input.
    void send(const QByteArray &command) { m_process->write(command + '\n'); }

    const QStringList &lines() const { return m_lines; }
    // The standard error it wrote, for a failure's message.
    QString errors() { return QString::fromLocal8Bit(m_process->readAllStandardError()); }

private:
    bool readLine(const QDeadlineTimer &deadline)
    {
        while (!m_process->canReadLine()) {
            if (m_process->state() == QProcess::NotRunning && !m_process->bytesAvailable())
                return false;
            const qint64 left = deadline.remainingTime();
            if (left == 0)
                return false;
            if (!m_process->waitForReadyRead(int(qMin<qint64>(left, 1000))) && m_process->state() == QProcess::NotRunning
                && !m_process->canReadLine())
                return false;
        }
        m_lines << QString::fromUtf8(m_process->readLine()).trimmed();
        return true;
    }

    QTemporaryDir m_settings;
    std::unique_ptr<QProcess> m_process;
    QStringList m_lines;
    int m_matched = 0;
};

#endif
