// Filled in by the commit that brings these tests.
