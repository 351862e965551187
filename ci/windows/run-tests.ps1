# Runs the windows-x86 tree's binaries on Windows, as the Windows job does:
#   ./ci/windows/run-tests.ps1 -Bin build/windows-x86/bin
# The tests write keys below HKEY_LOCAL_MACHINE: run it as an administrator.
# Every step runs; the script fails at the end if one of them failed.
param([Parameter(Mandatory = $true)][string]$Bin)

$ErrorActionPreference = 'Stop'
$Bin = (Resolve-Path $Bin).Path
$failed = @()

# A crash ends the process with its status: no dialog, no debugger.
$reporting = 'Software\Microsoft\Windows\Windows Error Reporting'
foreach ($root in 'HKCU:', 'HKLM:') {
  New-Item -Path "$root\$reporting" -Force | Out-Null
  Set-ItemProperty -Path "$root\$reporting" -Name DontShowUI -Value 1 -Type DWord
}
$aeDebug = 'HKLM:\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
New-Item -Path $aeDebug -Force | Out-Null
Set-ItemProperty -Path $aeDebug -Name Auto -Value '0'
Set-ItemProperty -Path $aeDebug -Name Debugger -Value ''
# The string allocator frees at once, so that a use after a free shows.
$env:OANOCACHE = '1'

function Invoke-Step([string]$Name, [string]$Program, [string[]]$Arguments, [hashtable]$Environment = @{},
                     [string]$MustNotPrint = '') {
  Write-Host "== $Name"
  $saved = @{}
  foreach ($key in $Environment.Keys) {
    $saved[$key] = [Environment]::GetEnvironmentVariable($key)
    [Environment]::SetEnvironmentVariable($key, $Environment[$key])
  }
  # A program's standard error is its output, not a PowerShell error.
  $ErrorActionPreference = 'Continue'
  try {
    $output = & $Program @Arguments 2>&1 | Out-String
    $status = $LASTEXITCODE
  } finally {
    $ErrorActionPreference = 'Stop'
    foreach ($key in $saved.Keys) { [Environment]::SetEnvironmentVariable($key, $saved[$key]) }
  }
  Write-Host $output
  if ($status -ne 0) {
    Write-Host ("FAILED: {0} (exit status 0x{1:X8})" -f $Name, $status)
    $script:failed += $Name
  } elseif ($MustNotPrint -and $output.Contains($MustNotPrint)) {
    Write-Host "FAILED: $Name printed '$MustNotPrint'"
    $script:failed += $Name
  }
}

$english = @{ KV_UI_LANGUAGE = 'en-US' }

# Both test programs, whole, next to the DLL they test.
Invoke-Step 'KVSuiteExtTests' "$Bin\KVSuiteExtTests.exe" @() $english
Invoke-Step 'KVSuiteExtUnitTests' "$Bin\KVSuiteExtUnitTests.exe" @() $english

# The control-flow guard enforced: on Windows 10 and later the test must run, not skip.
Invoke-Step 'control-flow guard' "$Bin\KVSuiteExtTests.exe" @('--gtest_filter=ControlFlowGuard.*') $english `
  -MustNotPrint '[  SKIPPED ]'

# The language and version runs, as the tree lists them: each language as the
# thread's preferred UI language, each older version through its
# compatibility layer.
foreach ($line in Get-Content "$Bin\windows-runs.tsv") {
  if (-not $line) { continue }
  $name, $program, $arguments, $layer, $variables = $line -split "`t"
  $environment = @{}
  foreach ($pair in $variables -split ';') {
    $key, $value = $pair -split '=', 2
    $environment[$key] = $value
  }
  if ($layer -ne '-') { $environment['__COMPAT_LAYER'] = $layer }
  Invoke-Step $name "$Bin\$program" @($arguments) $environment
}

# kvhost.exe with the DLL, playing the examples and their expectations.
foreach ($example in Get-ChildItem examples -Filter *.json) {
  Invoke-Step "kvhost play $($example.Name)" "$Bin\kvhost.exe" @('play', '--quiet', $example.FullName)
}

# The shipped binaries' hardening, read from the files.
Invoke-Step 'hardening' 'python' @('scripts/check-hardening.py', '--module', "$Bin\KVSuiteExt.dll", '--program',
                                   "$Bin\kvhost.exe")

if ($failed.Count -ne 0) {
  Write-Host "Failed: $($failed -join ', ')"
  exit 1
}
Write-Host 'Every step passed.'
