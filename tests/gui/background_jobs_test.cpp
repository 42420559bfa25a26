// The viewer's working thread: one job at a time, late results of replaced jobs dropped.
#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "gui/background_jobs.h"

using namespace tallyscope::gui;

namespace {

// Waits on the working thread until the job is cancelled.
void waitForCancel(WorkProgress& progress) {
    // Cancelling only sets a state that the job has to ask for, so a job in this loop ends only if
    // its test cancels, drops, replaces or destroys it.
    while (!progress.cancelled()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

// Qt Test runs each private slot as a test of its own. The jobs report through locals captured by
// reference: atomics where the working thread writes while the test reads, plain variables where
// only the closing callback on this thread writes.
class BackgroundJobsTest : public QObject {
    Q_OBJECT

  private slots:
    void aJobRunsOffTheWindowThreadAndEndsOnIt() {
        BackgroundJobs jobs;
        std::thread::id workedOn;
        std::thread::id doneOn;
        jobs.start(
            [&](WorkProgress& progress) {
                workedOn = std::this_thread::get_id();
                progress.advance(10);
            },
            [&] { doneOn = std::this_thread::get_id(); });
        QVERIFY(jobs.busy());
        // QTRY_VERIFY runs the event loop while it waits; the closing callback needs that to be
        // delivered on this thread.
        QTRY_VERIFY(!jobs.busy());
        QVERIFY(workedOn != std::this_thread::get_id());
        QCOMPARE(doneOn, std::this_thread::get_id());
    }

    void aReplacedJobIsCancelledAndItsResultDropped() {
        BackgroundJobs jobs;
        std::atomic<bool> firstStarted{false};
        std::atomic<bool> firstSawCancel{false};
        QStringList shown;
        jobs.start(
            [&](WorkProgress& progress) {
                firstStarted = true;
                waitForCancel(progress);
                firstSawCancel = true;
            },
            [&] { shown << "first"; });
        // The first job must really be running before it is replaced, or it would never set
        // firstSawCancel.
        QTRY_VERIFY(firstStarted.load());
        std::atomic<bool> secondOverlapped{false};
        // The second job reads the flag that the first sets on its way out. Finding it unset would
        // mean that both ran at once.
        jobs.start([&](WorkProgress&) { secondOverlapped = !firstSawCancel.load(); },
                   [&] { shown << "second"; });
        QTRY_VERIFY(!jobs.busy());
        QTest::qWait(20);  // any late delivery of the first would arrive by now
        QCOMPARE(shown, QStringList{"second"});
        QVERIFY(!secondOverlapped.load());  // one job at a time
    }

    void aCancelledJobStillShowsWhatItDid() {
        BackgroundJobs jobs;
        std::atomic<bool> started{false};
        bool done = false;
        jobs.start(
            [&](WorkProgress& progress) {
                started = true;
                waitForCancel(progress);
            },
            [&] { done = true; });
        QTRY_VERIFY(started.load());
        // Unlike drop(), cancel() still lets the closing callback run, so a partial result can be
        // shown.
        jobs.cancel();
        QTRY_VERIFY(done);
        QVERIFY(!jobs.busy());
    }

    void aDroppedJobNeverEnds() {
        BackgroundJobs jobs;
        std::atomic<bool> started{false};
        bool done = false;
        jobs.start(
            [&](WorkProgress& progress) {
                started = true;
                waitForCancel(progress);
            },
            [&] { done = true; });
        QTRY_VERIFY(started.load());
        jobs.drop();
        // Asked without running the event loop in between: drop() itself ends the busy state, even
        // if the work is still winding down.
        QVERIFY(!jobs.busy());
        QTest::qWait(20);
        QVERIFY(!done);
    }

    void destroyingWaitsForTheJob() {
        // The flags are declared outside the block so that they outlive the jobs object, whose
        // destructor the job is still running under.
        std::atomic<bool> started{false};
        std::atomic<bool> ended{false};
        {
            BackgroundJobs jobs;
            jobs.start(
                [&](WorkProgress& progress) {
                    started = true;
                    waitForCancel(progress);
                    ended = true;
                },
                [] {});
            QTRY_VERIFY(started.load());
        }
        // The job sets this only after seeing the cancel, so the destructor must both cancel it
        // and wait for it.
        QVERIFY(ended.load());
    }
};

QTEST_MAIN(BackgroundJobsTest)
#include "background_jobs_test.moc"
