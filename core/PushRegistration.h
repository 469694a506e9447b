#pragma once
// The two moments at which the account model hands the device's
// notification token to the platform or takes it back. The base class does
// nothing, which is right on desktops without a push service; a provider that
// receives device tokens installs a subclass that sends the requests.
namespace velmo {

class TerminalModel;

class PushRegistration {
public:
    virtual ~PushRegistration();

    // A bearer token was just set (restore, sign-in). Must return at once;
    // any request goes out in a task of its own.
    virtual void registerIfPossible(TerminalModel& model);
    // The first step of sign-out: the model's API client still holds the
    // outgoing account's bearer token, and clears it right after this call,
    // so a removal request must take that token now.
    virtual void unregisterBeforeSignOut(TerminalModel& model);
};

} // namespace velmo
