#pragma once

#include <simulation/link.h>

#include <string>

namespace sim {

// The head of a circular two-way list. Following suc() from the head visits the
// elements first to last. The head keeps a text of its elements' names, joined
// by " | ", rebuilt after every insertion and removal while tracking is on.
class Head : public Linkage {
public:
    Head();
    // Destroying a head does not destroy its elements; they are left in no list.
    ~Head() override;

    // The last and the first element, or none for an empty list.
    Link* pred() const override;
    Link* suc() const override;
    bool isHead() const override { return true; }

    Link* first() const { return suc(); }
    Link* last() const { return pred(); }
    bool empty() const { return sucLink_ == this; }
    // Walks the list: the cost grows with its length.
    int cardinal() const;
    // Takes every element out of the list, first element first.
    void clear();

    // Rebuilds content while tracking is on, and answers it either way.
    const std::string& refreshContent();
    // Switches the rebuild on or off; does not rebuild now.
    void setContentTracking(bool track) { trackContent_ = track; }
    bool trackContent() const { return trackContent_; }
    const std::string& content() const { return content_; }

    // Whether the list takes `link` in: insertions of a link that it does not
    // take change nothing. A plain head takes every link; a list of one kind
    // of element (the sequencing set takes event notices only) says so here.
    virtual bool admits(const Link& link) const;

private:
    bool trackContent_ = true;
    std::string content_;
};

// The same queries for a head that may be absent: none, none, true and 0 for none.
Link* first(const Head* h);
Link* last(const Head* h);
bool empty(const Head* h);
int cardinal(const Head* h);

} // namespace sim
