#pragma once
// One layout pass at a time for a view that lays itself out by hand. Work
// inside a pass can ask for another one (a resize that a picture of the window
// delivers, a notifier raised from a new child's constructor); run there, it
// would place children the outer pass is still replacing. So a request made
// during a pass only marks the layout dirty, and the pass runs again once the
// current one has finished.

class LayoutPass {
public:
    // A layout that keeps asking for itself is a fault elsewhere; it stops
    // after this many passes rather than hang the window.
    static constexpr int kMaxPasses = 8;

    template <class F>
    void run(F&& pass) {
        if (m_running) {
            m_dirty = true;
            return;
        }
        m_running = true;
        struct Done {
            bool& running;
            ~Done() { running = false; }
        } done{m_running};
        int passes = 0;
        do {
            m_dirty = false;
            pass();
        } while (m_dirty && ++passes < kMaxPasses);
    }
    bool running() const { return m_running; }

private:
    bool m_running = false;
    bool m_dirty = false;
};
