// The tonvale program.
int main() { return 0; }
