# The job-file check's own fixture: a script that names a program the tree
# does not build and an example the checkout does not hold, beside two it has.
& "$Bin\KVSuiteExtTests.exe"
& "$Bin\NotBuilt.exe"
& "$Bin\kvhost.exe" play examples/first-installation.json
& "$Bin\kvhost.exe" play examples/no-such-example.json
