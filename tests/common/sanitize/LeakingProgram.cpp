// A program that loses a block on purpose: the sanitized build must report it.
int* volatile kept = nullptr;

int main() {
    kept = new int[4];
    kept = nullptr;
    return 0;
}
