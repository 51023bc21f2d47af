#pragma once

// A central screen that wants more width than the sidebar leaves beside it
// on a small window: the sidebar gives up its own width to it first, down to
// what the sidebar's contents need.
class CentralRoom
{
public:
    virtual ~CentralRoom() = default;
    // The width at which every part of the screen keeps its full size.
    virtual int roomWanted() const = 0;
};
