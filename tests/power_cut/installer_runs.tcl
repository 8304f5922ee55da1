# installer_runs.tcl --
#
# A run of the real installer as a user makes it, through its windows
# (lib.tcl's real pointer and keys): the installation path set, Install
# pressed, the question about an existing installation answered Ok, the
# RTP defaults dialog, where it comes, given a name typed in, and the
# completion message answered.

# What the user types into the RTP dialog, and the file it makes.
set rtp_name "Ada Lovelace"
set rtp_file_text "*rtpName: Ada Lovelace\n"

# next_window: waits until the installer shows its RTP dialog or a
# message box: "rtp", or the message box's text. Its error dialog is an
# error.
proc next_window {} {
    set shown {expr {[winfo exists .queryRTPdefaults.f4.ok] ? "rtp"
        : [winfo exists .__tk__messagebox] ? "box"
        : [winfo exists .bgerrorDialog.ok] ? "error" : ""}}
    # The installer answers nothing while its file step runs.
    if {![wait_for {[app $shown] ne ""} 60000]} {
        error "the installer showed neither a dialog nor a message"
    }
    switch -- [app $shown] {
        rtp {return rtp}
        error {error "the installer's error dialog: [error_dialog]"}
    }
    message_box
}

# answer_rtp_dialog: gives the RTP dialog the name, typed, and presses Ok.
proc answer_rtp_dialog {} {
    settle .queryRTPdefaults
    click .queryRTPdefaults.f0.f1.name
    type $::rtp_name .queryRTPdefaults
    click .queryRTPdefaults.f4.ok
    wait_for {![app {winfo exists .queryRTPdefaults}]}
}

# install_as_user dist home dest ?at_completion?: starts the installer
# in dist with that home, installs into dest and answers every window as
# a user does; the script at_completion runs (at the caller's level)
# while the completion message is on the screen. Returns the texts of
# the message boxes other than the question, in order; the installer is
# left running.
proc install_as_user {dist home dest {at_completion {}}} {
    # The send name of an installer killed just before stays taken until
    # the X server has let its windows go: this one would get another.
    stop_setup
    wait_for {$::app(name) ni [winfo interps]} 5000
    start_setup $dist HOME $home PATH $::gs_dir
    app [list set dest_dir $dest]
    click .foot.9
    set boxes {}
    while 1 {
        set window [next_window]
        if {$window eq "rtp"} {
            answer_rtp_dialog
            continue
        }
        if {[string match "There's already a directory named*" $window]} {
            answer ok
            continue
        }
        lappend boxes $window
        if {[string match "Installation*" $window]} {
            uplevel 1 $at_completion
            answer ok
            return $boxes
        }
        answer ok
    }
}

# leave_installer: Exit, and No to the offer of the user guide; waits
# until the installer has ended.
proc leave_installer {} {
    click .foot.10
    message_box
    answer no
    wait_exit
}
