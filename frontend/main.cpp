// The console program.
int main() { return 0; }
