/* A dynamic module for the module search tests. */
int vyn_probe_answer(void) { return 42; }
