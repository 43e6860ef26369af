// The program: builds the real terminal and starts the address book.
int main() { return 0; }
