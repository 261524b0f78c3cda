#pragma once

// A window the program knows by its class name alone: loaded on first use, unloaded
// on request, at most one instance at a time.
namespace platform {

template <class T>
class Form {
public:
    static T& instance() {
        if (!slot()) slot() = new T();
        return *slot();
    }
    static bool isLoaded() { return slot() != nullptr; }
    static void unloadInstance() {
        T* form = slot();
        slot() = nullptr;
        delete form;
    }

protected:
    Form() = default;
    ~Form() {
        if (slot() == static_cast<T*>(this)) slot() = nullptr;
    }

private:
    static T*& slot() {
        static T* form = nullptr;
        return form;
    }
};

}  // namespace platform
