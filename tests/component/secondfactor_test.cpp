// The second factor: codes checked against the store (window, replays,
// clock), recovery codes, the policy, and the login's enrolment and code
// prompt typed into as a person would.
#include "componentfixture.h"

#include "component/codeprompt.h"
#include "component/qrimage.h"
#include "component/enrolment.h"
#include "component/recoverycodesdialog.h"
#include "platform/db/database.h"
#include "platform/db/store.h"
#include "store/accountstate.h"
#include "store/audittrail.h"
#include "store/recoverycodes.h"
#include "store/secondfactor.h"
#include "store/secondfactorpolicy.h"
#include "store/securitytables.h"
#include "store/serverpassword.h"
#include "store/totp.h"
#include "texts/catalog.h"

#include <QFile>
#include <QCoreApplication>
#include <QLabel>
#include <QProcess>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <cstdio>

namespace {

// These two variables carry the store's directory and the code from the racing test to the
// processes it starts. An absent directory makes the child test skip itself.
const char *const kChildDir = "OSTREL_FACTOR_CHILD_DIR";
const char *const kChildCode = "OSTREL_FACTOR_CHILD_CODE";

// A moment 10 s into a 30-second step.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1767225610000LL, Qt::UTC);

// Acts on the second factor's dialogs from inside their modal loops, as
// DialogDriver does for the login dialog. A dialog shown with no action
// left is cancelled and counted.
class FactorDriver : public QObject
{
public:
    using EnrolAction = std::function<void(TEnrolment &)>;
    using PromptAction = std::function<void(TCodePrompt &)>;
    using CodesAction = std::function<void(TRecoveryCodes &)>;

    FactorDriver()
    {
        // The timer is what reaches into a modal dialog: the nested event loop of exec() keeps
        // delivering timeouts while the login call is blocked, so tick() runs there. The driver
        // must therefore exist before the login starts.
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
    }

    // Actions of one kind run in the order they were queued, one for each time a dialog of that
    // kind is served. They run later, inside the login call, so locals captured by reference must
    // outlive it.
    void onEnrolment(EnrolAction a) { m_enrol.push_back(std::move(a)); }
    void onPrompt(PromptAction a) { m_prompt.push_back(std::move(a)); }
    void onCodes(CodesAction a) { m_codes.push_back(std::move(a)); }
    int unexpected() const { return m_unexpected; }
    int promptShown() const { return m_promptShown; }

private:
    // Each dialog kind has its own queue and busy pointer, so a dialog opened while an action on
    // another kind is still on the stack can be served by a nested tick.
    void tick()
    {
        step(uEnrolment, m_enrol, m_busyEnrol);
        // Counted before the prompt is served, under the same conditions step() checks, so the
        // number rises once per serving. A prompt that an action leaves open is counted again at
        // the next tick.
        if (uCodePrompt && uCodePrompt->isVisible() && uCodePrompt != m_busyPrompt)
            ++m_promptShown;
        step(uCodePrompt, m_prompt, m_busyPrompt);
        step(uRecoveryCodes, m_codes, m_busyCodes);
    }

    // Serves one visible dialog with the next action of its queue. The global dialog pointers are
    // polled, so null or a hidden dialog means there is nothing to do yet.
    template <typename Dialog, typename Queue>
    void step(Dialog *dialog, Queue &queue, QObject *&busy)
    {
        if (!dialog || !dialog->isVisible() || dialog == busy)
            return;
        // Typing and clicking inside an action can run the event loop and fire the timer again.
        // The mark stops that nested tick from serving the same dialog a second time.
        busy = dialog;
        if (queue.empty()) {
            ++m_unexpected;
            dialog->reject();
        } else {
            // The action leaves the queue before it runs, so a nested tick finds only what is
            // still to be done.
            auto action = std::move(queue.front());
            queue.pop_front();
            action(*dialog);
        }
        // From here the dialog is open to the next tick again. An action that leaves it visible
        // needs another action queued behind it, otherwise the dialog is rejected and counted as
        // unexpected.
        busy = nullptr;
    }

    QTimer m_timer;
    std::deque<EnrolAction> m_enrol;
    std::deque<PromptAction> m_prompt;
    std::deque<CodesAction> m_codes;
    QObject *m_busyEnrol = nullptr;
    QObject *m_busyPrompt = nullptr;
    QObject *m_busyCodes = nullptr;
    int m_unexpected = 0;
    int m_promptShown = 0;
};

// Types text into the focused control and presses Enter, as a person would.
void typeAndEnter(QWidget *edit, const QString &text)
{
    // The key events are delivered synchronously, so whatever Enter triggers, including a message
    // or a nested dialog, has been dealt with when this function returns.
    edit->setFocus();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

class SecondFactorTest : public ComponentFixture
{
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        // The clock is fixed before the component is made, so times taken from SecurityClock while
        // it starts are already test time. The source reads the member at each call: assigning now
        // moves the clock without installing it again.
        now = kNow;
        SecurityClock::setSource([this] { return now; });
        makeComponent();
        // Has to follow makeComponent(), because the store is reached through the component's
        // connection.
        settings = SecondFactorPolicy::Read(securityStore());
    }

    odb::Store &securityStore() { return component->connection()->store(); }

    // The code an authenticator would show stepOffset steps away from the current time. With a
    // period of 30, an offset of -1 asks for the code of 30 seconds ago and 2 for that of a minute
    // ahead.
    QString codeAt(const QByteArray &secret, int stepOffset)
    {
        return Totp::CodeAt(secret, now.addSecs(qint64(stepOffset) * settings.period), settings.digits,
            settings.period);
    }

    // An account whose profile requires a second factor.
    int addGuardedUser(const QString &name, const QString &password)
    {
        // The profile is made at the first call and shared by later users of the same test. Zero
        // stands for not made yet.
        if (guardedProfile == 0) {
            guardedProfile = addProfile(QStringLiteral("Tesouraria"), 0);
            SecondFactorPolicy::SetProfileRequires(securityStore(), guardedProfile, true);
        }
        return addUser(name, password, guardedProfile);
    }

    // Enrols userId directly in the store with a fresh secret.
    QByteArray enrol(int userId)
    {
        // No dialog is involved and no recovery codes are made. The secret is returned because the
        // test needs it to compute the codes the account will accept.
        const QByteArray secret = Totp::GenerateSecret();
        SecondFactor::Enrol(securityStore(), userId, secret);
        return secret;
    }

    // The host supplies codes, one per call; an empty queue cancels.
    void scriptCodes(const QStringList &codes)
    {
        // The callback stays with the component after this function has returned, so the queue is
        // shared with it instead of being a local. Scripting again replaces the callback and
        // clears the recorded calls.
        auto queue = std::make_shared<QStringList>(codes);
        codeCalls.clear();
        component->SetOnSecondFactor([this, queue](const QString &name, QString &code, int &result) {
            codeCalls.append(name);
            // Returning without touching result is what cancels: the login goes on with a code
            // only when result is set to mrOk.
            if (queue->isEmpty())
                return;
            code = queue->takeFirst();
            result = mrOk;
        });
    }

    QString kindsOf(const QString &userName)
    {
        // The trail is read newest first, so it is walked backwards to give the events in the
        // order they happened, for example "mfa_enrolled(at login),login_ok()".
        QStringList kinds;
        const auto all = AuditTrail::Read(securityStore(), {});
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (it->userName == userName)
                kinds.append(it->kind + QLatin1Char('(') + it->detail + QLatin1Char(')'));
        return kinds.join(QLatin1Char(','));
    }

    // The first column of each row, in whatever order the database returns them. It reads the
    // tables directly, so a test sees what is really stored and not what the classes make of it.
    QStringList columnTexts(const QString &sql)
    {
        QStringList out;
        odb::Statement st(securityStore(), sql);
        st.bindAll({});
        while (st.step())
            out.append(st.raw(0).toString());
        return out;
    }
    QString scalarText(const QString &sql)
    {
        const QStringList all = columnTexts(sql);
        // No row at all and a row with empty text both give an empty string, so a test that needs
        // the row has to check for text.
        return all.isEmpty() ? QString() : all.first();
    }

    QDateTime now;
    SecondFactorSettings settings;
    int guardedProfile = 0;
    QStringList codeCalls;
};

// --- Codes against the store ---

TEST_F(SecondFactorTest, OneStepEitherSideIsAcceptedAndFurtherIsTakenForAWrongClock)
{
    struct Case {
        int offset;
        SecondFactor::Verdict verdict;
    };
    // The window is one step to each side. Codes further off are still recognised and reported as
    // a clock problem, here as far as 15 steps, or 450 seconds, ahead.
    const Case cases[] = { { -3, SecondFactor::Verdict::ClockOff }, { -2, SecondFactor::Verdict::ClockOff },
        { -1, SecondFactor::Verdict::Accepted }, { 0, SecondFactor::Verdict::Accepted },
        { 1, SecondFactor::Verdict::Accepted }, { 2, SecondFactor::Verdict::ClockOff },
        { 15, SecondFactor::Verdict::ClockOff } };
    int userId = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        // Each case gets its own account, 101 to 107. On a shared one the step accepted for offset
        // -1 would be on record and influence the verdicts that follow.
        const QByteArray secret = enrol(++userId);
        EXPECT_EQ(SecondFactor::Verify(securityStore(), userId, codeAt(secret, c.offset), settings), c.verdict);
    }
}

TEST_F(SecondFactorTest, StepBoundariesFollowTheClock)
{
    const QByteArray secret = enrol(7);
    // Rounds kNow down to the start of its step, 10 seconds earlier. The times below are measured
    // from this edge, so a boundary that is off by one millisecond shows.
    const QDateTime stepStart = QDateTime::fromMSecsSinceEpoch(
        Totp::StepOf(kNow, 30) * 30000, Qt::UTC);
    const QString code = Totp::CodeAt(secret, stepStart, 6, 30);
    // The last millisecond of the step before still takes it (one ahead).
    now = stepStart.addMSecs(-1);
    // Matches is given neither store nor account, so it cannot use up the step. That is why the
    // same code can be tried at several times here, where Verify would report a replay.
    EXPECT_TRUE(SecondFactor::Matches(secret, code, settings));
    // Through the next step it is one behind; one step later it is gone.
    now = stepStart.addSecs(59);
    EXPECT_TRUE(SecondFactor::Matches(secret, code, settings));
    now = stepStart.addSecs(60);
    // At 60 seconds the clock is two steps past the code's own. Matches only says no, while Verify
    // tells this apart from a mistyped code and names the clock.
    EXPECT_FALSE(SecondFactor::Matches(secret, code, settings));
    EXPECT_EQ(SecondFactor::Verify(securityStore(), 7, code, settings), SecondFactor::Verdict::ClockOff);
}

TEST_F(SecondFactorTest, EachStepIsAcceptedOnceAndNeverAnEarlierOne)
{
    const QByteArray secret = enrol(7);
    // Offsets are relative to now, so the same offset means a different step once the clock has
    // been moved.
    auto verify = [&](int offset) {
        return SecondFactor::Verify(securityStore(), 7, codeAt(secret, offset), settings);
    };
    EXPECT_EQ(verify(0), SecondFactor::Verdict::Accepted);
    EXPECT_EQ(verify(0), SecondFactor::Verdict::Replayed);
    // The previous step lies inside the window and was not used itself, but a later one was
    // accepted. Accepting it now would let an older code in after a newer one.
    EXPECT_EQ(verify(-1), SecondFactor::Verdict::Replayed);
    // The next step is newer than the last accepted one, so it is taken early, and from then on it
    // is the mark that codes are compared with.
    EXPECT_EQ(verify(1), SecondFactor::Verdict::Accepted);
    now = now.addSecs(30); // the same code, one step later, is still used
    EXPECT_EQ(verify(0), SecondFactor::Verdict::Replayed);
    // Blanks typed between the digits change nothing.
    EXPECT_EQ(SecondFactor::Verify(securityStore(), 7, codeAt(secret, 1).insert(3, QLatin1Char(' ')), settings),
        SecondFactor::Verdict::Accepted);
}

// Another workstation sees the step this one used: it is recorded in the
// shared store, not in the process.
TEST_F(SecondFactorTest, AReplayFromAnotherWorkstationIsRefused)
{
    const QByteArray secret = enrol(7);
    // A second store object on the same directory has its own connection and shares no memory with
    // the component's, as on another machine.
    std::unique_ptr<odb::Store> other =
        odb::Store::open(component->connection()->store().directory(), { store->scrambledPassword() });
    const QString code = codeAt(secret, 0);
    EXPECT_EQ(SecondFactor::Verify(*other, 7, code, settings), SecondFactor::Verdict::Accepted);
    EXPECT_EQ(SecondFactor::Verify(securityStore(), 7, code, settings), SecondFactor::Verdict::Replayed);
    // And the other way round, for the next step.
    const QString next = codeAt(secret, 1);
    EXPECT_EQ(SecondFactor::Verify(securityStore(), 7, next, settings), SecondFactor::Verdict::Accepted);
    EXPECT_EQ(SecondFactor::Verify(*other, 7, next, settings), SecondFactor::Verdict::Replayed);
}

// One of several processes given the same code at the same moment: it
// opens the store as another workstation would and prints its verdict.
// Skipped when run on its own.
TEST(SecondFactorChild, VerifiesACode)
{
    const QString dir = qEnvironmentVariable(kChildDir);
    if (dir.isEmpty())
        GTEST_SKIP() << "runs only as a child of the concurrent replay test";
    ServerPassword::Install();
    // The child has its own process and so its own clock. It must stand at the same moment as the
    // parent's, or the code handed over would belong to a distant step.
    SecurityClock::setSource([] { return kNow; });
    std::unique_ptr<odb::Store> s = odb::Store::open(dir, { Scrambler::Scramble(QStringLiteral("secret")) });
    const SecondFactor::Verdict verdict =
        SecondFactor::Verify(*s, 7, qEnvironmentVariable(kChildCode), SecondFactorPolicy::Read(*s));
    // The parent searches the output for this marker, since the test framework prints its own
    // lines around it.
    std::printf("verdict=%d\n", int(verdict));
}

// Processes racing with one code: exactly one accepts it, because the
// step is checked and recorded inside one write transaction.
TEST_F(SecondFactorTest, ProcessesRacingWithOneCodeAcceptItOnce)
{
    // Account 7 is also written into the child test, which enrols nobody itself. The two numbers
    // must stay the same.
    const QByteArray secret = enrol(7);
    std::vector<std::unique_ptr<QProcess>> children;
    // All four are started before the first is waited for, so that they overlap. Waiting inside
    // this loop would run them one after another and test only plain replays.
    for (int i = 0; i < 4; ++i) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kChildDir), store->dir());
        env.insert(QLatin1String(kChildCode), codeAt(secret, 0));
        // The child is the whole test program with its GUI libraries, so it gets a platform plugin
        // that needs no display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child->setProcessEnvironment(env);
        // Runs this very executable again, filtered to the single child test. Renaming that test
        // means changing the filter too.
        child->start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=SecondFactorChild.VerifiesACode") });
        children.push_back(std::move(child));
    }
    QStringList verdicts;
    for (auto &child : children) {
        ASSERT_TRUE(child->waitForFinished(60000));
        ASSERT_EQ(child->exitCode(), 0);
        const QString out = QString::fromUtf8(child->readAllStandardOutput());
        const int at = out.indexOf(QLatin1String("verdict="));
        // A child that skipped its test also exits with 0, so the exit code alone does not prove
        // that a verdict was reached.
        ASSERT_GE(at, 0) << qPrintable(out);
        // The marker is 8 characters long and a single character is taken after it, so the verdict
        // numbers must stay below 10.
        verdicts.append(out.mid(at + 8, 1));
    }
    // Which process wins is open, so the verdicts are compared sorted. The expected list relies on
    // the number of Accepted coming before that of Replayed.
    verdicts.sort();
    const QString accepted = QString::number(int(SecondFactor::Verdict::Accepted));
    const QString replayed = QString::number(int(SecondFactor::Verdict::Replayed));
    EXPECT_EQ(verdicts, QStringList({ accepted, replayed, replayed, replayed }));
    // The component's own store, which took no part in the race, sees the step as used as well.
    EXPECT_EQ(SecondFactor::Verify(securityStore(), 7, codeAt(secret, 0), settings), SecondFactor::Verdict::Replayed);
}

TEST_F(SecondFactorTest, WrongCodesAndAccountsWithoutFactor)
{
    const QByteArray secret = enrol(7);
    const QString right = codeAt(secret, 0);
    QString wrong = right;
    // Changes only the first digit: 4 becomes 5, and 9 wraps to 0 so that the result is still a
    // digit.
    wrong[0] = right[0] == QLatin1Char('9') ? QLatin1Char('0') : QChar(right[0].unicode() + 1);
    // Besides the wrong digit: nothing typed, letters, one digit too few, one too many, and the
    // code of an hour ago. That last one is 120 steps back, too far to be taken for a wrong clock.
    const QStringList codes = { wrong, QString(), QStringLiteral("abcdef"), right.left(5),
        right + QStringLiteral("0"), Totp::CodeAt(secret, now.addSecs(-3600), 6, 30) };
    for (const QString &code : codes) {
        SCOPED_TRACE(qPrintable(code));
        EXPECT_EQ(SecondFactor::Verify(securityStore(), 7, code, settings), SecondFactor::Verdict::Wrong);
    }
    // An account without a factor gets the same verdict as a wrong code, even for digits that are
    // right for account 7.
    EXPECT_EQ(SecondFactor::Verify(securityStore(), 8, right, settings), SecondFactor::Verdict::Wrong);
    // The refusals before this used up nothing: the right code of the current step is still
    // accepted.
    EXPECT_EQ(SecondFactor::Verify(securityStore(), 7, right, settings), SecondFactor::Verdict::Accepted);
}

TEST_F(SecondFactorTest, TheSecretIsStoredScrambledAndResetRemovesItWithTheCodes)
{
    const QByteArray secret = enrol(7);
    // Gives the reset further down some recovery codes to remove. Without them the check for none
    // remaining would pass by itself.
    RecoveryCodes::Generate(securityStore(), 7);
    EXPECT_TRUE(SecondFactor::IsEnrolled(securityStore(), 7));
    EXPECT_EQ(SecondFactor::EnrolledAt(securityStore(), 7), kNow);
    EXPECT_EQ(SecondFactor::Secret(securityStore(), 7), secret);
    // Read straight from the table, because Secret() returns the key in its usable form.
    const QString stored = scalarText(QStringLiteral("SELECT SECRET FROM mfakey WHERE USER_ID = 7"));
    EXPECT_FALSE(stored.isEmpty());
    // The stored text may not contain the key in the forms it could plainly be written in: Base32
    // in either case, hexadecimal or the raw bytes.
    for (const QString &clear : { Totp::ToBase32(secret), Totp::ToBase32(secret).toLower(),
             QString::fromLatin1(secret.toHex()), QString::fromLatin1(secret) })
        EXPECT_FALSE(stored.contains(clear));

    EXPECT_TRUE(SecondFactor::Reset(securityStore(), 7));
    EXPECT_FALSE(SecondFactor::IsEnrolled(securityStore(), 7));
    EXPECT_EQ(RecoveryCodes::Remaining(securityStore(), 7), 0);
    // The result tells whether there was a factor to remove, so a second reset is harmless and
    // reports false.
    EXPECT_FALSE(SecondFactor::Reset(securityStore(), 7));
}

TEST_F(SecondFactorTest, RecoveryCodesAreUsableOnceAndStoredOnlyAsSaltedHashes)
{
    const QStringList codes = RecoveryCodes::Generate(securityStore(), 7);
    // A second account's set shows that codes are looked up by account and that using one set
    // leaves the other alone.
    RecoveryCodes::Generate(securityStore(), 8);
    ASSERT_EQ(codes.size(), 10);
    EXPECT_EQ(QSet<QString>(codes.begin(), codes.end()).size(), 10);
    EXPECT_EQ(RecoveryCodes::Remaining(securityStore(), 7), 10);

    EXPECT_FALSE(RecoveryCodes::Use(securityStore(), 8, codes.at(0))); // another account's
    EXPECT_TRUE(RecoveryCodes::Use(securityStore(), 7, codes.at(0)));
    EXPECT_FALSE(RecoveryCodes::Use(securityStore(), 7, codes.at(0)));
    // Case, the dash and blanks do not matter when a code is typed: abcde-fghij entered as AB
    // CDEFGHIJ is the same code.
    QString typed = codes.at(1).toUpper();
    typed.remove(QLatin1Char('-')).insert(2, QLatin1Char(' '));
    EXPECT_TRUE(RecoveryCodes::Use(securityStore(), 7, typed));
    // Well formed but not issued, so it is refused and leaves the number of remaining codes as it
    // was.
    EXPECT_FALSE(RecoveryCodes::Use(securityStore(), 7, QStringLiteral("aaaaa-aaaaa")));
    EXPECT_EQ(RecoveryCodes::Remaining(securityStore(), 7), 8);

    const QStringList rows = columnTexts(QStringLiteral("SELECT SALT || ':' || HASH FROM mfacode"));
    // Two sets of 10 less the two codes used: a used code's row is deleted, not marked.
    EXPECT_EQ(rows.size(), 18);
    EXPECT_EQ(QSet<QString>(rows.begin(), rows.end()).size(), 18);
    for (const QString &row : rows)
        for (const QString &code : codes) {
            EXPECT_FALSE(row.contains(code));
            // The code is also looked for without its dash, since it is accepted in that form and
            // could have been stored so.
            EXPECT_FALSE(row.contains(QString(code).remove(QLatin1Char('-'))));
        }
    // A new set replaces the old one.
    RecoveryCodes::Generate(securityStore(), 7);
    // This code had not been used, so only the replacement of the set can be the reason for its
    // refusal.
    EXPECT_FALSE(RecoveryCodes::Use(securityStore(), 7, codes.at(2)));
    EXPECT_EQ(RecoveryCodes::Remaining(securityStore(), 7), 10);
}

TEST_F(SecondFactorTest, PolicyDefaultsAndValidation)
{
    EXPECT_EQ(settings.digits, 6);
    EXPECT_EQ(settings.period, 30);
    EXPECT_FALSE(settings.superuser);
    SecondFactorSettings changed;
    changed.digits = 8;
    changed.period = 60;
    changed.superuser = true;
    changed.issuer = QStringLiteral("Loja");
    SecondFactorPolicy::Write(securityStore(), changed);
    const SecondFactorSettings read = SecondFactorPolicy::Read(securityStore());
    // One string compares all four values at once and shows them together when it fails. The bool
    // is formatted as a number, so true reads as 1.
    EXPECT_EQ(QStringLiteral("%1/%2/%3/%4").arg(read.digits).arg(read.period).arg(read.superuser).arg(read.issuer),
        QStringLiteral("8/60/1/Loja"));
    // One digit below and one above the allowed 6 to 8, and a period of zero, which could not
    // divide time into steps.
    for (auto bad : { std::make_pair(5, 30), std::make_pair(9, 30), std::make_pair(6, 0) }) {
        SecondFactorSettings s;
        s.digits = bad.first;
        s.period = bad.second;
        EXPECT_THROW(SecondFactorPolicy::Write(securityStore(), s), std::invalid_argument);
    }
    EXPECT_EQ(SecondFactorPolicy::Read(securityStore()).digits, 8); // nothing half-written
    // The superuser is judged by the setting written above, not by a profile, so profile 0 does no
    // harm here.
    EXPECT_TRUE(SecondFactorPolicy::Required(securityStore(), true, 0));

    EXPECT_FALSE(SecondFactorPolicy::ProfileRequires(securityStore(), 3));
    SecondFactorPolicy::SetProfileRequires(securityStore(), 3, true);
    // Setting the requirement twice must neither fail nor pile up: the single false further down
    // has to clear it.
    SecondFactorPolicy::SetProfileRequires(securityStore(), 3, true);
    EXPECT_TRUE(SecondFactorPolicy::Required(securityStore(), false, 3));
    EXPECT_FALSE(SecondFactorPolicy::Required(securityStore(), false, 4));
    SecondFactorPolicy::SetProfileRequires(securityStore(), 3, false);
    EXPECT_FALSE(SecondFactorPolicy::ProfileRequires(securityStore(), 3));
}

// The QR image: a square of whole modules with a white quiet zone and the
// three finder patterns where a reader looks for them.
TEST(QrImageTest, ModulesQuietZoneAndFinderPatterns)
{
    const QString uri = Totp::KeyUri(QStringLiteral("Ostrel"), QStringLiteral("ana"), Totp::GenerateSecret(), 6, 30);
    const int scale = 3;
    const QImage image = QrImage(uri, scale);
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.width(), image.height());
    ASSERT_EQ(image.width() % scale, 0);
    const int modules = image.width() / scale;
    // The quiet zone is 4 modules on each side, hence the 8.
    const int width = modules - 8; // the symbol without its quiet zone
    // QR version v measures 17 + 4v modules a side, so version 1 has 21 and version 2 has 25. Any
    // other width means the quiet zone or the scale is not what the test assumes.
    EXPECT_EQ((width - 17) % 4, 0) << width; // a QR version's size
    // Samples the middle pixel of a module: at scale 3, module 4 covers pixels 12 to 14 and pixel
    // 13 is read.
    const auto dark = [&](int x, int y) { return qGray(image.pixel(x * scale + 1, y * scale + 1)) < 128; };
    for (int i = 0; i < modules; ++i) {
        EXPECT_FALSE(dark(i, 0));
        EXPECT_FALSE(dark(0, i));
        EXPECT_FALSE(dark(modules - 1, i));
    }
    // Each finder: a dark ring of 7 modules, a light ring, a dark 3x3 centre.
    for (const QPoint corner : { QPoint(4, 4), QPoint(4 + width - 7, 4), QPoint(4, 4 + width - 7) }) {
        // Packs both coordinates into one number for the failure message: x 4 and y 18 give 4018.
        SCOPED_TRACE(corner.x() * 1000 + corner.y());
        EXPECT_TRUE(dark(corner.x(), corner.y()));
        EXPECT_TRUE(dark(corner.x() + 6, corner.y() + 6));
        EXPECT_FALSE(dark(corner.x() + 1, corner.y() + 1));
        EXPECT_TRUE(dark(corner.x() + 3, corner.y() + 3));
    }
    // Lower-case letters need byte mode, where the largest QR symbol holds 2953 bytes. The
    // function answers with a null image that callers have to check for.
    EXPECT_TRUE(QrImage(QString(8000, QLatin1Char('x'))).isNull()); // too long for any version
}

// --- The login ---

TEST_F(SecondFactorTest, AProfileWithoutTheRequirementLogsInWithThePasswordAlone)
{
    addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    // An empty script would cancel the login if a code were asked for, so success already shows
    // that none was.
    scriptCodes({});
    EXPECT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    EXPECT_TRUE(codeCalls.isEmpty());
    EXPECT_FALSE(SecondFactor::IsEnrolled(securityStore(), component->User()->UserId));
}

// The first login enrols: the person reads the key the dialog shows,
// types the app's code and gets the recovery codes once.
TEST_F(SecondFactorTest, FirstLoginEnrolsThroughTheDialogAsAPersonTypes)
{
    const int anaId = addGuardedUser(QStringLiteral("ana"), QStringLiteral("pw"));
    FactorDriver driver;
    QByteArray secretShown;
    QString qrShown;
    driver.onEnrolment([&](TEnrolment &d) {
        bool ok = false;
        // The dialog is the only place the test learns the secret from, as a person would. The
        // blanks between the groups must not disturb the decoding.
        secretShown = Totp::FromBase32(d.edtKey->text(), &ok);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(d.edtKey->text().contains(QLatin1Char(' '))); // groups of four
        EXPECT_EQ(d.edtKey->text().section(QLatin1Char(' '), 0, 0).size(), 4);
        // The whole key is in view, not scrolled.
        EXPECT_GE(d.edtKey->contentsRect().width(), d.edtKey->fontMetrics().horizontalAdvance(d.edtKey->text()));
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        EXPECT_FALSE(d.imgQr->pixmap().isNull());
#else
        // In Qt 5 the plain pixmap() returns a pointer. The tagged overload returns the pixmap
        // itself, as Qt 6 does.
        EXPECT_FALSE(d.imgQr->pixmap(Qt::ReturnByValue).isNull());
#endif
        EXPECT_EQ(d.windowTitle(), Catalog::text(40455));
        // A wrong code first: said so, the dialog stays.
        typeAndEnter(d.Codigo, QStringLiteral("000000") == codeAt(secretShown, 0) ? QStringLiteral("111111")
                                                                                  : QStringLiteral("000000"));
        EXPECT_TRUE(d.isVisible());
        // By now the message about the wrong code has been shown and answered, and the field is
        // empty for the next try.
        EXPECT_TRUE(d.Codigo->text().isEmpty());
        typeAndEnter(d.Codigo, codeAt(secretShown, 0));
    });
    QStringList codesShown;
    driver.onCodes([&](TRecoveryCodes &d) {
        codesShown = d.memCodes->toPlainText().split(QLatin1Char('\n'));
        const QString path = store->scratchDir() + QStringLiteral("/codes.txt");
        EXPECT_TRUE(d.SaveTo(path));
        QFile saved(path);
        EXPECT_TRUE(saved.open(QIODevice::ReadOnly));
        // The saved file must hold what was shown, one code to a line. Trimming drops a final line
        // break, which would otherwise split off an empty entry.
        EXPECT_EQ(QString::fromUtf8(saved.readAll()).trimmed().split(QLatin1Char('\n')), codesShown);
        QTest::mouseClick(d.CloseBtn, Qt::LeftButton);
    });
    // Answers the one message the wrong code brings up. The list of texts checked after the login
    // shows that there was no second one.
    scripted->answerMessages({ MbOk });
    EXPECT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    EXPECT_EQ(driver.unexpected(), 0);
    EXPECT_EQ(scripted->texts(), QStringList { Catalog::text(40452) });
    EXPECT_EQ(SecondFactor::Secret(securityStore(), anaId), secretShown);
    EXPECT_EQ(codesShown.size(), 10);
    EXPECT_EQ(RecoveryCodes::Remaining(securityStore(), anaId), 10);
    // The mistyped code during enrolment leaves no event: there is no factor yet that it could
    // have failed.
    EXPECT_EQ(kindsOf(QStringLiteral("ana")), QStringLiteral("mfa_enrolled(at login),login_ok()"));
    // Neither the secret nor a code reached the audit trail.
    for (const AuditTrail::Event &e : AuditTrail::Read(securityStore(), {})) {
        EXPECT_FALSE(e.detail.contains(Totp::ToBase32(secretShown)));
        for (const QString &code : codesShown)
            EXPECT_FALSE(e.detail.contains(code));
    }
}

TEST_F(SecondFactorTest, GivingUpTheEnrolmentLeavesTheAccountLoggedOutAndNotEnrolled)
{
    const int anaId = addGuardedUser(QStringLiteral("ana"), QStringLiteral("pw"));
    FactorDriver driver;
    driver.onEnrolment([](TEnrolment &d) { QTest::mouseClick(d.CancelBtn, Qt::LeftButton); });
    EXPECT_FALSE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    EXPECT_FALSE(SecondFactor::IsEnrolled(securityStore(), anaId));
    EXPECT_EQ(RecoveryCodes::Remaining(securityStore(), anaId), 0);
    EXPECT_TRUE(component->User()->UserName.isEmpty());
    // The password had been accepted before the dialog opened, so giving up must clear it along
    // with the name.
    EXPECT_TRUE(component->User()->Password.isEmpty());
    // Neither a successful nor a failed login is recorded, although the password was right.
    EXPECT_EQ(kindsOf(QStringLiteral("ana")), QString());
}

TEST_F(SecondFactorTest, TheCodePromptTypedIntoLogsIn)
{
    const int anaId = addGuardedUser(QStringLiteral("ana"), QStringLiteral("pw"));
    const QByteArray secret = enrol(anaId);
    FactorDriver driver;
    driver.onPrompt([&](TCodePrompt &d) {
        EXPECT_EQ(d.windowTitle(), Catalog::text(40450));
        // The code is computed inside the action, when the prompt is on screen, and its Enter
        // closes the prompt. A code that was refused would raise the count of prompts checked
        // below.
        typeAndEnter(d.Codigo, codeAt(secret, 0));
    });
    EXPECT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    EXPECT_EQ(driver.promptShown(), 1);
    EXPECT_EQ(component->User()->UserName, QStringLiteral("ana"));
    // Cancelling the prompt ends the login; nobody is logged in by it.
    driver.onPrompt([](TCodePrompt &d) { QTest::keyClick(d.Codigo, Qt::Key_Escape); });
    EXPECT_FALSE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    EXPECT_EQ(driver.unexpected(), 0);
}

TEST_F(SecondFactorTest, AHostCallbackSuppliesTheCodeInsteadOfTheDialog)
{
    const int anaId = addGuardedUser(QStringLiteral("ana"), QStringLiteral("pw"));
    const QByteArray secret = enrol(anaId);
    // Given no actions, the driver only watches: a dialog that opened in spite of the callback
    // would be cancelled and counted, not left to block the test.
    FactorDriver driver;
    scriptCodes({ codeAt(secret, 0) });
    EXPECT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    EXPECT_EQ(codeCalls, QStringList { QStringLiteral("ana") });
    EXPECT_EQ(driver.promptShown(), 0);
    scriptCodes({}); // the host cancels
    EXPECT_FALSE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    EXPECT_EQ(driver.unexpected(), 0);
}

// Each refusal: its message, a refused-code event and a counted failure.
TEST_F(SecondFactorTest, RefusedCodesSayWhyAndCountAsFailedLogins)
{
    const int anaId = addGuardedUser(QStringLiteral("ana"), QStringLiteral("pw"));
    const QByteArray secret = enrol(anaId);
    // Uses up the current step directly in the store, so that the first case finds its code
    // already spent.
    ASSERT_EQ(SecondFactor::Verify(securityStore(), anaId, codeAt(secret, 0), settings),
        SecondFactor::Verdict::Accepted);
    struct Case {
        const char *name;
        QString code;
        int message;
        const char *detail;
    };
    // Four steps ahead is 120 seconds, outside the window but still recognised. The two wrong
    // codes share one message and differ in the audit trail only. A code in recovery form is
    // judged as a recovery code, and this account has none.
    const Case cases[] = {
        { "replay", codeAt(secret, 0), 40453, "replayed code" },
        { "clock", codeAt(secret, 4), 40454, "code of a distant step" },
        { "wrong", QStringLiteral("12345"), 40452, "wrong code" },
        { "recovery", QStringLiteral("abcde-fghij"), 40452, "wrong recovery code" },
    };
    // The cases add four failures to one account. That stays below this threshold and below the
    // store's default of 5, so none of them meets a locked account.
    component->SetLockoutThreshold(10);
    int failures = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scripted->clear();
        // After a refusal the login asks for a name and password again. The second entry cancels
        // that round and so ends Login().
        scriptLogins({ { QStringLiteral("ana"), QStringLiteral("pw") }, { QString(), QString(), mrCancel } });
        const auto queue = std::make_shared<QString>(c.code);
        component->SetOnSecondFactor([queue](const QString &, QString &code, int &result) {
            code = *queue;
            result = mrOk;
        });
        EXPECT_FALSE(component->Login());
        EXPECT_EQ(scripted->texts(), QStringList { Catalog::text(c.message) });
        // Events come newest first, so the first one is the latest. Cancelling the second round
        // adds none after it.
        const AuditTrail::Event last = AuditTrail::Read(securityStore(), {}).first();
        EXPECT_EQ(last.kind + QLatin1Char('/') + last.detail,
            QStringLiteral("mfa_refused/") + QLatin1String(c.detail));
        ++failures;
        // The count runs on from case to case, 1 to 4, because no successful login in between
        // resets it.
        EXPECT_EQ(scalarText(QStringLiteral("SELECT FAILURES FROM accstate WHERE USER_NAME = 'ana'")),
            QString::number(failures));
        EXPECT_TRUE(component->User()->UserName.isEmpty());
    }
}

TEST_F(SecondFactorTest, WrongCodesLockTheAccountAsWrongPasswordsDo)
{
    const int anaId = addGuardedUser(QStringLiteral("ana"), QStringLiteral("pw"));
    const QByteArray secret = enrol(anaId);
    component->SetLockoutThreshold(3);
    for (int i = 0; i < 3; ++i) {
        // Name and password are right in every round, so only the code can account for the
        // failures.
        scriptLogins({ { QStringLiteral("ana"), QStringLiteral("pw") }, { QString(), QString(), mrCancel } });
        scriptCodes({ QStringLiteral("000000") == codeAt(secret, 0) ? QStringLiteral("999999")
                                                                              : QStringLiteral("000000") });
        EXPECT_FALSE(component->Login());
    }
    EXPECT_TRUE(AccountState::IsLocked(securityStore(), QStringLiteral("ana")));
    // Locked: the right password and code are refused alike, before any code
    // is asked for.
    scripted->clear();
    scriptLogins({ { QStringLiteral("ana"), QStringLiteral("pw") }, { QString(), QString(), mrCancel } });
    // Also clears the recorded calls. The empty list checked below therefore speaks for this
    // attempt only.
    scriptCodes({ codeAt(secret, 0) });
    EXPECT_FALSE(component->Login());
    EXPECT_TRUE(codeCalls.isEmpty());
    EXPECT_EQ(scripted->texts(), QStringList { Catalog::text(40002) });
}

TEST_F(SecondFactorTest, ARecoveryCodeLogsInOnceAndSaysHowManyAreLeft)
{
    const int anaId = addGuardedUser(QStringLiteral("ana"), QStringLiteral("pw"));
    // The factor has to exist, or the login would start an enrolment instead of asking for a code.
    // Its secret is not needed here.
    enrol(anaId);
    const QStringList codes = RecoveryCodes::Generate(securityStore(), anaId);
    scriptLogins({ { QStringLiteral("ana"), QStringLiteral("pw") } });
    scriptCodes({ codes.at(3) });
    scripted->answerMessages({ MbOk });
    EXPECT_TRUE(component->Login());
    // One of the 10 codes is spent by this login, which leaves the 9 that both the message and the
    // audit event name.
    EXPECT_EQ(scripted->texts(), QStringList { Catalog::format(40475, QStringLiteral("9")) });
    EXPECT_EQ(kindsOf(QStringLiteral("ana")), QStringLiteral("mfa_recovery_used(9 left),login_ok()"));

    // The same code once more: it is refused, and the second entry cancels the round that follows.
    scriptLogins({ { QStringLiteral("ana"), QStringLiteral("pw") }, { QString(), QString(), mrCancel } });
    scriptCodes({ codes.at(3) });
    EXPECT_FALSE(component->Login());
}

TEST_F(SecondFactorTest, TheSuperuserEnrolsWhenTheSettingAsks)
{
    FactorDriver driver;
    // Nothing is asked while the setting is off. The empty script stays installed for the second
    // login too, which shows that enrolment goes through the dialog even when a host supplies
    // codes.
    scriptCodes({});
    EXPECT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    EXPECT_TRUE(codeCalls.isEmpty());

    // Starts from the settings read at set-up, so that only the superuser's requirement changes.
    SecondFactorSettings s = settings;
    s.superuser = true;
    SecondFactorPolicy::Write(securityStore(), s);
    driver.onEnrolment([&](TEnrolment &d) {
        bool ok = false;
        const QByteArray secret = Totp::FromBase32(d.edtKey->text(), &ok);
        typeAndEnter(d.Codigo, codeAt(secret, 0));
    });
    driver.onCodes([](TRecoveryCodes &d) { d.accept(); });
    EXPECT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    EXPECT_TRUE(SecondFactor::IsEnrolled(securityStore(), 1));
    EXPECT_EQ(driver.unexpected(), 0);
}
